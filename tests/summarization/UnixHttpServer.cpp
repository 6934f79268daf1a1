/*
 * Serves HTTP over a UNIX socket by reading one request per connection and handing it to the
 * handler with an Answer that writes straight to the descriptor. The accept loop registers each
 * connection and starts a detached thread for it, which alone closes that descriptor. As those
 * threads cannot be joined, m_serving counts them, and stop() waits on m_idle until the count is
 * zero. m_mutex guards the count and the set of open descriptors.
 */
#include "UnixHttpServer.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

// A send may take just part of the bytes, so the loop drops what was written and goes on.
// MSG_NOSIGNAL turns a vanished client into a false return instead of a SIGPIPE that would end the
// process.
bool writeAll(int fd, std::string_view bytes)
{
    while (!bytes.empty()) {
        const ssize_t written = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) return false;
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
    return true;
}

const char* reason(int status)
{
    switch (status) {
    case 200: return "OK";
    case 401: return "Unauthorized";
    case 404: return "Not Found";
    case 500: return "Internal Server Error";
    case 503: return "Service Unavailable";
    default: return "Status";
    }
}

std::string lower(std::string text)
{
    // The unsigned char parameter keeps bytes above 127 from reaching tolower() as negative
    // values, which it does not accept.
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return text;
}

std::string trimmed(const std::string& text)
{
    const std::size_t first = text.find_first_not_of(" \t");
    if (first == std::string::npos) return {};
    return text.substr(first, text.find_last_not_of(" \t\r") - first + 1);
}

}  // namespace

std::string UnixHttpServer::Request::header(const std::string& lowerCaseName) const
{
    const auto found = headers.find(lowerCaseName);
    return found == headers.end() ? std::string() : found->second;
}

bool UnixHttpServer::Answer::send(int status, const std::string& contentType, const std::string& body)
{
    return head(status, contentType, {{"Content-Length", std::to_string(body.size())}}) && raw(body);
}

bool UnixHttpServer::Answer::head(int status, const std::string& contentType,
                                  const std::vector<std::pair<std::string, std::string>>& extra)
{
    std::string text = "HTTP/1.1 " + std::to_string(status) + " " + reason(status) + "\r\nContent-Type: " + contentType
                       + "\r\nConnection: close\r\n";
    for (const auto& [name, value] : extra) text += name + ": " + value + "\r\n";
    return raw(text + "\r\n");
}

bool UnixHttpServer::Answer::chunk(std::string_view data)
{
    if (data.empty()) return true;  // an empty chunk would end the body
    char size[32];
    // Chunk sizes are hexadecimal: 26 bytes of data are announced as "1a".
    std::snprintf(size, sizeof size, "%zx\r\n", data.size());
    return raw(size) && raw(data) && raw("\r\n");
}

bool UnixHttpServer::Answer::finishChunks() { return raw("0\r\n\r\n"); }

bool UnixHttpServer::Answer::raw(std::string_view bytes) { return writeAll(m_fd, bytes); }

// Shuts the connection down but leaves the descriptor open, since serve() still owns and closes
// it.
void UnixHttpServer::Answer::close() { ::shutdown(m_fd, SHUT_RDWR); }

UnixHttpServer::UnixHttpServer(std::string socketPath, Handler handler)
    : m_path(std::move(socketPath)), m_handler(std::move(handler))
{
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // The path needs room for its terminating null as well, so a length equal to the array is
    // refused too.
    if (m_path.size() >= sizeof address.sun_path) throw std::runtime_error("UnixHttpServer: socket path too long");
    std::memcpy(address.sun_path, m_path.c_str(), m_path.size() + 1);
    m_listenFd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (m_listenFd < 0 || ::bind(m_listenFd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0
        || ::listen(m_listenFd, 64) != 0) {
        if (m_listenFd >= 0) ::close(m_listenFd);
        throw std::runtime_error("UnixHttpServer: cannot listen on " + m_path + ": " + std::strerror(errno));
    }
}

UnixHttpServer::~UnixHttpServer()
{
    stop();
    ::close(m_listenFd);
    ::unlink(m_path.c_str());
}

void UnixHttpServer::start()
{
    m_acceptThread = std::thread([this] { run(); });
}

void UnixHttpServer::run()
{
    while (!m_stopping) {
        const int fd = ::accept4(m_listenFd, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) {
            if (errno == EINTR || errno == ECONNABORTED) continue;
            break;  // shut down by stop()
        }
        std::lock_guard lock(m_mutex);
        // stop() may have run between the accept and the lock. Its wait may be over by then, so no
        // new thread may start.
        if (m_stopping) {
            ::close(fd);
            break;
        }
        m_connections.insert(fd);
        // Counted before the thread exists and under the lock, so stop() cannot see zero while a
        // connection is about to be served.
        ++m_serving;
        std::thread([this, fd] { serve(fd); }).detach();
    }
}

// A handler must not call this: its own connection is counted in m_serving, so the wait would
// never end.
void UnixHttpServer::stop()
{
    std::unique_lock lock(m_mutex);
    m_stopping = true;
    ::shutdown(m_listenFd, SHUT_RDWR);  // wakes accept()
    // Shutting down wakes threads blocked in recv() or send(); closing here would take the
    // descriptor from under them.
    for (int fd : m_connections) ::shutdown(fd, SHUT_RDWR);
    m_idle.wait(lock, [this] { return m_serving == 0; });
    // run() may be waiting for this mutex, so holding it during the join would deadlock.
    lock.unlock();
    if (m_acceptThread.joinable() && m_acceptThread.get_id() != std::this_thread::get_id()) m_acceptThread.join();
}

void UnixHttpServer::serve(int fd)
{
    std::string received;
    Request request;
    bool complete = false;
    char buffer[16 * 1024];
    std::size_t headEnd = std::string::npos;
    std::size_t bodyLength = 0;
    while (!complete) {
        const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        received.append(buffer, static_cast<std::size_t>(n));
        if (headEnd == std::string::npos) {
            // Searches all that was received, as the blank line may be split between two reads.
            headEnd = received.find("\r\n\r\n");
            if (headEnd == std::string::npos) continue;
            std::size_t lineEnd = received.find("\r\n");
            const std::string requestLine = received.substr(0, lineEnd);
            const std::size_t space = requestLine.find(' ');
            request.method = requestLine.substr(0, space);
            // For "GET /health HTTP/1.1" the blanks are at 3 and 11, so the path is the 7
            // characters from 4.
            request.path = requestLine.substr(space + 1, requestLine.find(' ', space + 1) - space - 1);
            // The last header line ends where the blank line begins, so lineEnd reaches headEnd
            // and the loop stops. A repeated name keeps its last value.
            while (lineEnd < headEnd) {
                const std::size_t next = received.find("\r\n", lineEnd + 2);
                const std::string line = received.substr(lineEnd + 2, next - lineEnd - 2);
                const std::size_t colon = line.find(':');
                if (colon != std::string::npos) request.headers[lower(line.substr(0, colon))] = trimmed(line.substr(colon + 1));
                lineEnd = next;
            }
            // Without the header the string is empty and the length 0, so the request is complete
            // once its head is.
            bodyLength = std::strtoul(request.header("content-length").c_str(), nullptr, 10);
        }
        complete = received.size() >= headEnd + 4 + bodyLength;
    }
    if (complete) {
        request.body = received.substr(headEnd + 4, bodyLength);
        Answer answer(fd);
        m_handler(request, answer);
    }
    ::shutdown(fd, SHUT_WR);
    std::lock_guard lock(m_mutex);
    // Erased and closed under one lock: otherwise stop() could shut down a descriptor number
    // already given to another connection.
    m_connections.erase(fd);
    ::close(fd);
    if (--m_serving == 0) m_idle.notify_all();
}
