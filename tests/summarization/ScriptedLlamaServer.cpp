/*
 * Plays a chat server from a script: an HTTP handler on a UNIX socket answers health, model-list
 * and chat requests from state that the setters and the queue fill in. Handler and setters share
 * that state under one mutex, so a test can change the answers while the server runs. Chat bodies
 * are recorded on arrival, before any reply goes out, and can be read back for checks.
 */
#include "ScriptedLlamaServer.h"

#include <cstdlib>
#include <stdexcept>
#include <thread>
#include <unistd.h>

ScriptedLlamaServer::ScriptedLlamaServer(std::string socketPath)
{
    if (socketPath.empty()) {
        // mkdtemp overwrites the X's in place, so the template has to be a writable array and not
        // a string literal.
        char folder[] = "/tmp/scripted-llama-XXXXXX";
        if (!::mkdtemp(folder)) throw std::runtime_error("ScriptedLlamaServer: cannot make a folder");
        m_folder = folder;
        socketPath = m_folder + "/llama.sock";
    }
    m_socketPath = socketPath;
    m_server = std::make_unique<UnixHttpServer>(socketPath, [this](const UnixHttpServer::Request& request,
                                                                   UnixHttpServer::Answer& answer) {
        if (request.method == "GET" && request.path == "/health") {
            std::lock_guard lock(m_mutex);
            ++m_healthRequests;
            answer.send(m_healthStatus, "application/json",
                        m_healthStatus == 200 ? "{\"status\":\"ok\"}" : "{\"error\":\"loading\"}");
        } else if (request.method == "GET" && request.path == "/v1/models") {
            int status = 0;
            std::string body;
            {
                // Status and body are copied as a pair under the lock, then sent after it is
                // released, so a slow client does not hold up the setters.
                std::lock_guard lock(m_mutex);
                status = m_modelsStatus;
                body = m_modelsBody;
            }
            answer.send(status, "application/json", body);
        } else if (request.method == "POST" && request.path == "/v1/chat/completions") {
            answerChat(request, answer);
        } else {
            answer.send(404, "text/plain", "");
        }
    });
    m_server->start();
}

void ScriptedLlamaServer::answerChat(const UnixHttpServer::Request& request, UnixHttpServer::Answer& answer)
{
    ChatAnswer script;
    {
        std::lock_guard lock(m_mutex);
        m_chatBodies.push_back(request.body);
        // With A and B queued, three requests get A, B and B. If nothing was ever queued, the
        // default answer applies: status 200 and a stream that ends without a piece.
        if (!m_answers.empty()) {
            m_lastAnswer = m_answers.front();
            m_answers.pop_front();
        }
        script = m_lastAnswer;
    }
    if (script.status != 200) {
        answer.send(script.status, "application/json", "{\"error\":{\"message\":\"scripted\"}}");
        return;
    }
    // With framing of their own the pieces go out as they are, announced as chunked.
    if (!answer.head(200, "text/event-stream", {{"Transfer-Encoding", "chunked"}})) return;
    // With two pieces, indexes 0 and 1 send them; index 2 onwards sends repeatForever, or ends the
    // stream if that is empty. Own framing must bring its own final chunk.
    for (std::size_t index = 0;; ++index) {
        if (index >= script.pieces.size() && script.repeatForever.empty()) {
            if (!script.ownFraming) answer.finishChunks();
            return;
        }
        if (script.delayPerPiece.count() > 0) std::this_thread::sleep_for(script.delayPerPiece);
        {
            std::lock_guard lock(m_mutex);
            // Checked after the delay and before each piece, so even an endless answer stops once
            // the destructor sets the flag.
            if (m_stopping) return;
        }
        const std::string& piece = index < script.pieces.size() ? script.pieces[index] : script.repeatForever;
        // An empty piece cuts the connection: a stream that breaks off.
        if (piece.empty()) return;
        if (!(script.ownFraming ? answer.raw(piece) : answer.chunk(piece))) return;
    }
}

ScriptedLlamaServer::~ScriptedLlamaServer()
{
    {
        std::lock_guard lock(m_mutex);
        m_stopping = true;
    }
    // The lock is released by now because a running chat answer needs it to see the flag.
    m_server.reset();
    // rmdir removes only an empty folder, so the server goes first.
    if (!m_folder.empty()) ::rmdir(m_folder.c_str());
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
    // The text goes into the JSON unescaped, so callers pass quotes and backslashes already
    // escaped. The second eol makes the blank line that ends an event.
    for (const std::string& text : texts)
        body += "data: {\"choices\":[{\"index\":0,\"delta\":{\"content\":\"" + text + "\"}}]}" + eol + eol;
    if (done) body += "data: [DONE]" + eol + eol;
    return body;
}
