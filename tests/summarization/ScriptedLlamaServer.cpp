#include "ScriptedLlamaServer.h"

#include <httplib.h>

#include <stdexcept>

ScriptedLlamaServer::ScriptedLlamaServer(int port) : m_server(std::make_unique<httplib::Server>())
{
    m_server->set_keep_alive_timeout(1);
    // Binds as llama-server does: a port whose last connections linger in TIME_WAIT is free.
    m_server->set_socket_options([](socket_t sock) {
        const int yes = 1;
        ::setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    });
    m_server->Get("/health", [this](const httplib::Request&, httplib::Response& answer) {
        std::lock_guard lock(m_mutex);
        ++m_healthRequests;
        answer.status = m_healthStatus;
        answer.set_content(m_healthStatus == 200 ? "{\"status\":\"ok\"}" : "{\"error\":\"loading\"}", "application/json");
    });
    m_server->Get("/v1/models", [this](const httplib::Request&, httplib::Response& answer) {
        std::lock_guard lock(m_mutex);
        answer.status = m_modelsStatus;
        answer.set_content(m_modelsBody, "application/json");
    });
    m_server->Post("/v1/chat/completions", [this](const httplib::Request& request, httplib::Response& answer) {
        ChatAnswer script;
        {
            std::lock_guard lock(m_mutex);
            m_chatBodies.push_back(request.body);
            if (!m_answers.empty()) {
                m_lastAnswer = m_answers.front();
                m_answers.pop_front();
            }
            script = m_lastAnswer;
        }
        answer.status = script.status;
        if (script.status != 200) {
            answer.set_content("{\"error\":{\"message\":\"scripted\"}}", "application/json");
            return;
        }
        auto pieces = std::make_shared<std::vector<std::string>>(std::move(script.pieces));
        const auto delay = script.delayPerPiece;
        auto index = std::make_shared<std::size_t>(0);
        auto endless = std::make_shared<std::string>(std::move(script.repeatForever));
        auto provide = [this, pieces, index, delay, endless](std::size_t, httplib::DataSink& sink) {
            if (*index >= pieces->size() && endless->empty()) {
                sink.done();
                return true;
            }
            if (delay.count() > 0) std::this_thread::sleep_for(delay);
            {
                std::lock_guard lock(m_mutex);
                if (m_stopping) return false;
            }
            const std::string& piece = *index < pieces->size() ? (*pieces)[(*index)++] : *endless;
            // An empty piece cuts the connection: a stream that breaks off.
            if (piece.empty()) return false;
            return sink.write(piece.data(), piece.size());
        };
        if (!script.ownFraming) {
            answer.set_chunked_content_provider("text/event-stream", provide);
            return;
        }
        // Announced as chunked, sent without a length of its own: the bytes reach the client as
        // the pieces have them.
        answer.set_header("Transfer-Encoding", "chunked");
        answer.set_content_provider("text/event-stream", provide);
    });
    m_port = port == 0 ? m_server->bind_to_any_port("127.0.0.1") : (m_server->bind_to_port("127.0.0.1", port) ? port : -1);
    if (m_port <= 0) throw std::runtime_error("ScriptedLlamaServer: cannot bind a port on 127.0.0.1");
    m_thread = std::thread([this] { m_server->listen_after_bind(); });
    while (!m_server->is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

ScriptedLlamaServer::~ScriptedLlamaServer()
{
    {
        std::lock_guard lock(m_mutex);
        m_stopping = true;
    }
    m_server->stop();
    if (m_thread.joinable()) m_thread.join();
}

void ScriptedLlamaServer::setHealthStatus(int status)
{
    std::lock_guard lock(m_mutex);
    m_healthStatus = status;
}

void ScriptedLlamaServer::setModelsAnswer(int status, std::string body)
{
    std::lock_guard lock(m_mutex);
    m_modelsStatus = status;
    m_modelsBody = std::move(body);
}

void ScriptedLlamaServer::queueChatAnswer(ChatAnswer answer)
{
    std::lock_guard lock(m_mutex);
    m_answers.push_back(std::move(answer));
}

int ScriptedLlamaServer::chatRequestCount() const
{
    std::lock_guard lock(m_mutex);
    return static_cast<int>(m_chatBodies.size());
}

int ScriptedLlamaServer::healthRequestCount() const
{
    std::lock_guard lock(m_mutex);
    return m_healthRequests;
}

std::vector<std::string> ScriptedLlamaServer::chatRequestBodies() const
{
    std::lock_guard lock(m_mutex);
    return m_chatBodies;
}

std::string ScriptedLlamaServer::streamOf(const std::vector<std::string>& texts, const std::string& eol, bool done)
{
    std::string body;
    for (const std::string& text : texts)
        body += "data: {\"choices\":[{\"index\":0,\"delta\":{\"content\":\"" + text + "\"}}]}" + eol + eol;
    if (done) body += "data: [DONE]" + eol + eol;
    return body;
}
