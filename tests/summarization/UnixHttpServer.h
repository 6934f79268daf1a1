#pragma once

#include <atomic>
#include <condition_variable>
#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

// A small HTTP/1.1 server on a UNIX stream socket, as llama-server serves with a host ending in
// ".sock": one request per connection, each on a thread of its own, answered by a handler that
// writes what it likes (a whole body, chunks, or raw bytes with framing of its own). Qt-free;
// every member is thread-safe.
class UnixHttpServer final {
public:
    struct Request {
        std::string method;
        std::string path;
        std::map<std::string, std::string> headers;  // names in lower case
        std::string body;

        std::string header(const std::string& lowerCaseName) const;
    };

    // The answer to one request. Every call returns false once the client has gone.
    class Answer {
    public:
        explicit Answer(int fd) : m_fd(fd) {}
        // A whole answer with its Content-Length.
        bool send(int status, const std::string& contentType, const std::string& body);
        // The status line and headers; the body follows through chunk() or raw() and ends with
        // the connection (or finishChunks()).
        bool head(int status, const std::string& contentType, const std::vector<std::pair<std::string, std::string>>& extra = {});
        bool chunk(std::string_view data);  // one chunk of chunked framing
        bool finishChunks();
        bool raw(std::string_view bytes);
        // Ends the connection at once.
        void close();

    private:
        int m_fd;
    };

    using Handler = std::function<void(const Request&, Answer&)>;

    // Binds and listens on `socketPath`, which must not exist; throws when it cannot.
    UnixHttpServer(std::string socketPath, Handler handler);
    // stop(), then removes the socket.
    ~UnixHttpServer();
    UnixHttpServer(const UnixHttpServer&) = delete;
    UnixHttpServer& operator=(const UnixHttpServer&) = delete;

    const std::string& socketPath() const { return m_path; }
    int listeningDescriptor() const { return m_listenFd; }
    // Accepts connections until stop(); the caller's thread serves.
    void run();
    // run() on a thread of its own.
    void start();
    // Ends the accepting and every connection, and waits for their threads.
    void stop();

private:
    void serve(int fd);

    std::string m_path;
    Handler m_handler;
    int m_listenFd = -1;
    std::atomic<bool> m_stopping{false};
    std::thread m_acceptThread;
    std::mutex m_mutex;
    std::condition_variable m_idle;
    std::set<int> m_connections;
    int m_serving = 0;
};
