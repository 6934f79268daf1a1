#include "LocalHttpServer.h"

#include "base/UniqueCPtr.h"

#include <httplib.h>
#include <openssl/evp.h>
#include <openssl/x509.h>

#include <algorithm>
#include <stdexcept>

namespace {

// A server of our own on TLS, with a fresh self-signed certificate for 127.0.0.1.
std::unique_ptr<httplib::Server> selfSignedServer()
{
    UniqueCPtr<EVP_PKEY, EVP_PKEY_free> key(EVP_EC_gen("P-256"));
    UniqueCPtr<X509, X509_free> certificate(X509_new());
    if (!key || !certificate) throw std::runtime_error("LocalHttpServer: cannot make a key and certificate");
    ASN1_INTEGER_set(X509_get_serialNumber(certificate.get()), 1);
    // Valid from a minute ago, so a client accepts the dates at once, and for a day from now.
    X509_gmtime_adj(X509_getm_notBefore(certificate.get()), -60);
    X509_gmtime_adj(X509_getm_notAfter(certificate.get()), 24 * 3600);
    X509_set_pubkey(certificate.get(), key.get());
    X509_NAME* name = X509_get_subject_name(certificate.get());
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("127.0.0.1"), -1, -1, 0);
    // Issuer and subject are the same name, which makes it self-signed. Signing comes last because
    // the signature covers all the fields set above.
    X509_set_issuer_name(certificate.get(), name);
    if (X509_sign(certificate.get(), key.get(), EVP_sha256()) == 0) throw std::runtime_error("LocalHttpServer: cannot sign");
    // The server's context takes its own references.
    auto server = std::make_unique<httplib::SSLServer>(certificate.get(), key.get());
    if (!server->is_valid()) throw std::runtime_error("LocalHttpServer: TLS context not usable");
    return server;
}

}  // namespace

LocalHttpServer::LocalHttpServer(Scheme scheme)
    : m_scheme(scheme), m_server(scheme == Scheme::Https ? selfSignedServer() : std::make_unique<httplib::Server>())
{
    // Short keep-alive so that a client holding its connection open does not delay shutdown.
    m_server->set_keep_alive_timeout(1);
    // The pattern matches every path, so unknown ones reach this handler too and are counted
    // before they get their 404.
    m_server->Get(".*", [this](const httplib::Request& request, httplib::Response& answer) {
        Response response;
        bool configured = false;
        {
            std::lock_guard lock(m_mutex);
            ++m_requestCounts[request.path];
            if (auto it = m_responses.find(request.path); it != m_responses.end()) {
                // Copied under the lock and sent without it: a slow answer does not block
                // setResponse(), and a change made meanwhile affects later requests only.
                response = it->second;
                configured = true;
            }
        }
        if (!configured) {
            answer.status = 404;
            answer.set_content("not found", "text/plain");
            return;
        }
        for (const auto& [name, value] : response.headers) answer.set_header(name, value);
        if (!response.redirectTo.empty()) {
            answer.set_redirect(response.redirectTo, response.status);
            return;
        }
        answer.status = response.status;
        const bool plain = !response.chunked && !response.closeAfterBytes && response.delayPerPiece.count() == 0;
        if (plain) {
            answer.set_content(response.body, response.contentType);
            return;
        }

        // The providers below run after this handler has returned, so they share ownership of the
        // body instead of referring to the local response.
        auto body = std::make_shared<const std::string>(std::move(response.body));
        // A cut beyond the end of the body is the same as no cut.
        const std::size_t limit = std::min(response.closeAfterBytes.value_or(body->size()), body->size());
        // A piece size of 0 would never move the offset forward.
        const std::size_t pieceSize = std::max<std::size_t>(1, response.pieceSize);
        const auto delay = response.delayPerPiece;
        // Pauses in small steps so that a vanished client or the server's end stops the answer soon.
        auto pause = [this, delay](httplib::DataSink& sink) {
            const auto until = std::chrono::steady_clock::now() + delay;
            while (std::chrono::steady_clock::now() < until) {
                if (m_stopping || !sink.is_writable()) return false;
                // A delay of 25 ms is slept in steps of 10 ms, with the checks above made before
                // each; a delay of zero skips the loop.
                std::this_thread::sleep_for(std::min<std::chrono::milliseconds>(delay, std::chrono::milliseconds(10)));
            }
            return !m_stopping.load();
        };
        // Writes the piece at `offset`; false closes the connection (truncation, client gone).
        auto sendPiece = [body, limit, pieceSize, pause](std::size_t offset, httplib::DataSink& sink) {
            if (offset >= limit) return false;
            if (!pause(sink)) return false;
            // With a limit of 40 and pieces of 16, the writes are 16, 16 and 8 bytes; the next
            // call finds the offset at the limit and ends the connection.
            const std::size_t n = std::min(pieceSize, limit - offset);
            return sink.write(body->data() + offset, n);
        };
        if (response.chunked) {
            answer.set_chunked_content_provider(response.contentType,
                [body, sendPiece](std::size_t offset, httplib::DataSink& sink) {
                    // Compared with the whole body, not the limit: a cut answer never gets here,
                    // so the client misses the closing chunk and can tell that it was cut.
                    if (offset >= body->size()) {
                        sink.done();
                        return true;
                    }
                    return sendPiece(offset, sink);
                });
        } else {
            // The full size is announced even when the limit is lower, so a cut answer is shorter
            // than its Content-Length.
            answer.set_content_provider(body->size(), response.contentType,
                [sendPiece](std::size_t offset, std::size_t, httplib::DataSink& sink) { return sendPiece(offset, sink); });
        }
    });

    m_port = m_server->bind_to_any_port("127.0.0.1");
    if (m_port <= 0) throw std::runtime_error("LocalHttpServer: cannot bind a port on 127.0.0.1");
    // The socket already listens after binding: requests made before the thread runs just wait.
    m_thread = std::thread([this] { m_server->listen_after_bind(); });
    // stop() does nothing before the accept loop runs, so the destructor could otherwise hang.
    while (!m_server->is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

LocalHttpServer::~LocalHttpServer()
{
    // Set before stop(), so that answers still pausing give up within a step and the join does not
    // wait out their delays.
    m_stopping = true;
    m_server->stop();
    if (m_thread.joinable()) m_thread.join();
}

void LocalHttpServer::setResponse(const std::string& path, Response response)
{
    std::lock_guard lock(m_mutex);
    m_responses[path] = std::move(response);
}

void LocalHttpServer::setBody(const std::string& path, std::string body)
{
    // The other fields keep their defaults, and a response set earlier for the path is replaced as
    // a whole.
    Response response;
    response.body = std::move(body);
    setResponse(path, std::move(response));
}

std::string LocalHttpServer::baseUrl() const
{
    return (m_scheme == Scheme::Https ? "https://127.0.0.1:" : "http://127.0.0.1:") + std::to_string(m_port);
}

int LocalHttpServer::requestCount(const std::string& path) const
{
    std::lock_guard lock(m_mutex);
    auto it = m_requestCounts.find(path);
    // A path not requested yet counts as 0 and gets no entry in the map.
    return it == m_requestCounts.end() ? 0 : it->second;
}
