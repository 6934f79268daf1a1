#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

namespace httplib {
class Server;
}

// An HTTP server on 127.0.0.1 for tests, standing in for the model hub. It listens on a free port
// from construction to destruction and serves GET requests from its own thread; paths without a
// configured response answer 404. Qt-free. All members are thread-safe.
//
// With Scheme::Https it speaks TLS with a certificate it makes for itself, which nothing trusts:
// a client that checks certificates refuses it, as it would a network that intercepts them.
class LocalHttpServer final {
public:
    enum class Scheme { Http, Https };

    struct Response {
        int status = 200;
        std::string body;
        std::string contentType = "application/octet-stream";
        // When set, the answer is a redirect to this address (absolute, or a path on this server)
        // with `status` (use 301, 302, 307 or 308) and no body.
        std::string redirectTo;
        // Sends the body in chunked encoding, without a Content-Length header.
        bool chunked = false;
        // Announces the full Content-Length but closes the connection after this many bytes.
        std::optional<std::size_t> closeAfterBytes;
        // Sends the body in pieces of `pieceSize` bytes with this pause before each piece.
        std::chrono::milliseconds delayPerPiece{0};
        std::size_t pieceSize = 64 * 1024;
        // Further response headers, on redirects too.
        std::map<std::string, std::string> headers;
    };

    explicit LocalHttpServer(Scheme scheme = Scheme::Http);
    ~LocalHttpServer();
    LocalHttpServer(const LocalHttpServer&) = delete;
    LocalHttpServer& operator=(const LocalHttpServer&) = delete;

    // Serves `response` for `path` (starting with "/") from now on.
    void setResponse(const std::string& path, Response response);
    // Shorthand for a 200 answer with this body.
    void setBody(const std::string& path, std::string body);

    int port() const { return m_port; }
    std::string baseUrl() const;                  // "http://127.0.0.1:<port>" (or https), no trailing slash
    std::string url(const std::string& path) const { return baseUrl() + path; }
    // GET requests received for `path` so far, whether configured or not.
    int requestCount(const std::string& path) const;

private:
    Scheme m_scheme;
    std::unique_ptr<httplib::Server> m_server;
    int m_port = 0;
    std::thread m_thread;
    mutable std::mutex m_mutex;
    std::map<std::string, Response> m_responses;
    std::map<std::string, int> m_requestCounts;
    // Raised at destruction so that slow answers stop pausing and the server thread can join.
    std::atomic<bool> m_stopping{false};
};
