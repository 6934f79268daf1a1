#pragma once

#include "UnixHttpServer.h"

#include <chrono>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

// Speaks llama-server's protocol on a UNIX socket from a script, for what a real server cannot be
// made to do on demand: warm-up 503s, streams cut short, error events, CR LF lines. Qt-free;
// every member is thread-safe.
class ScriptedLlamaServer final {
public:
    struct ChatAnswer {
        int status = 200;
        std::vector<std::string> pieces;  // the body, sent in these pieces
        std::chrono::milliseconds delayPerPiece{0};
        // When not empty, sent again and again after the pieces until the client goes: an answer
        // that never ends.
        std::string repeatForever;
        // The pieces carry their own chunked framing (sizes, extensions, trailers) and go out as
        // they are.
        bool ownFraming = false;
    };

    // Listens on `socketPath`, or on a socket in a new private temporary folder when empty; throws
    // when it cannot bind.
    explicit ScriptedLlamaServer(std::string socketPath = {});
    ~ScriptedLlamaServer();
    ScriptedLlamaServer(const ScriptedLlamaServer&) = delete;
    ScriptedLlamaServer& operator=(const ScriptedLlamaServer&) = delete;

    const std::string& socketPath() const { return m_socketPath; }
    void setHealthStatus(int status);
    // How GET /v1/models is answered; 404 until set.
    void setModelsAnswer(int status, std::string body);
    // Answers the next chat requests in order; the last one repeats once the queue is empty.
    void queueChatAnswer(ChatAnswer answer);
    int chatRequestCount() const;
    int healthRequestCount() const;
    std::vector<std::string> chatRequestBodies() const;

    // A body of "data: " chunks carrying these texts, then "[DONE]", with `eol` after each line.
    static std::string streamOf(const std::vector<std::string>& texts, const std::string& eol = "\n", bool done = true);

private:
    void answerChat(const UnixHttpServer::Request& request, UnixHttpServer::Answer& answer);

    std::string m_folder;  // made here, removed at the end; empty when given a path
    std::string m_socketPath;
    std::unique_ptr<UnixHttpServer> m_server;
    mutable std::mutex m_mutex;
    int m_healthStatus = 200;
    int m_healthRequests = 0;
    int m_modelsStatus = 404;
    std::string m_modelsBody;
    std::deque<ChatAnswer> m_answers;
    ChatAnswer m_lastAnswer;
    std::vector<std::string> m_chatBodies;
    bool m_stopping = false;
};
