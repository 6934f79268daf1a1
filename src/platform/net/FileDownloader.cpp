#include "platform/net/FileDownloader.h"

#include "base/EnglishMessages.h"
#include "base/RegularFileOpen.h"
#include "base/UniqueCPtr.h"
#include "platform/crypto/Sha256.h"

#include <curl/curl.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

namespace {

constexpr std::size_t kWriteBufferSize = 1 << 20;

DownloadError failure(DownloadError::Kind kind, std::string detail, long httpStatus = 0)
{
    return DownloadError{kind, httpStatus, std::move(detail)};
}

// A failed call on the file: a full disk is told as such, anything else with the system's reason.
DownloadError fileFailure(const char* what, const std::filesystem::path& path, int error)
{
    const bool full = error == ENOSPC || error == EDQUOT;
    DownloadError failed = failure(full ? DownloadError::Kind::DiskFull : DownloadError::Kind::FileSystem,
                                   std::string(what) + " " + path.filename().string() + ": " + englishErrorText(error));
    failed.systemError = error;
    return failed;
}

// What a failed transfer means for the user; curl's own words stay in the detail.
DownloadError::Kind kindOf(CURLcode code)
{
    using Kind = DownloadError::Kind;
    switch (code) {
    case CURLE_COULDNT_CONNECT: return Kind::CannotConnect;
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_RESOLVE_PROXY: return Kind::HostNotFound;
    case CURLE_OPERATION_TIMEDOUT: return Kind::TimedOut;
    case CURLE_RECV_ERROR:
    case CURLE_SEND_ERROR:
    case CURLE_GOT_NOTHING:
    case CURLE_HTTP2:
    case CURLE_HTTP2_STREAM: return Kind::ConnectionLost;
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CIPHER:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_ISSUER_ERROR:
    case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
    case CURLE_SSL_INVALIDCERTSTATUS:
    case CURLE_SSL_CRL_BADFILE:
    case CURLE_USE_SSL_FAILED: return Kind::Certificate;
    default: return Kind::Network;
    }
}

// The host part of `url`; empty when it has none.
std::string hostOf(const char* url)
{
    UniqueCPtr<CURLU, curl_url_cleanup> parsed(curl_url());
    char* host = nullptr;
    if (!url || !parsed || curl_url_set(parsed.get(), CURLUPART_URL, url, 0) != CURLUE_OK
        || curl_url_get(parsed.get(), CURLUPART_HOST, &host, 0) != CURLUE_OK || !host)
        return {};
    std::string text = host;
    curl_free(host);
    return text;
}

bool isSuccess(long status) { return status >= 200 && status <= 299; }

void initialiseCurlOnce()
{
    // curl_global_init is not safe to race; a function-local static runs it exactly once.
    static const CURLcode initialised = curl_global_init(CURL_GLOBAL_DEFAULT);
    (void)initialised;
}

// The temporary file of one download. It is created anew and exclusively (a stale one from an
// interrupted run is removed first, and a symbolic link planted under its name is removed, never
// followed), locked so that a second download of the same file elsewhere fails instead of
// interleaving its bytes, and removed on destruction unless it was moved into place.
class PartFile final {
public:
    static Result<std::unique_ptr<PartFile>, DownloadError> create(std::filesystem::path path, FileDownloader::Request::Access access)
    {
        if (auto cleared = removeStale(path); !cleared) return unexpected(std::move(cleared).error());
        int fd = -1;
        if (access == FileDownloader::Request::Access::Private) {
            Result<FileDescriptor, RegularFile::OpenError> made = RegularFile::openPrivate(path, O_WRONLY | O_CREAT | O_EXCL);
            fd = made ? made->release() : -1;
            errno = made ? 0 : made.error().error;
        } else {
            fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
        }
        if (fd < 0) {
            const int error = errno;
            return unexpected(error == EEXIST ? failure(DownloadError::Kind::FileSystem, busy(path)) : fileFailure("Cannot create", path, error));
        }
        if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
            // Another download created it in the moment since the stale one was removed.
            const int error = errno;
            ::close(fd);
            return unexpected(error == EWOULDBLOCK ? failure(DownloadError::Kind::FileSystem, busy(path)) : fileFailure("Cannot lock", path, error));
        }
        return std::unique_ptr<PartFile>(new PartFile(std::move(path), fd));
    }

    ~PartFile()
    {
        if (!m_committed) ::unlink(m_path.c_str());
        ::close(m_fd);
    }
    PartFile(const PartFile&) = delete;
    PartFile& operator=(const PartFile&) = delete;

    bool write(const char* data, std::size_t size)
    {
        m_buffer.insert(m_buffer.end(), data, data + size);
        return m_buffer.size() < kWriteBufferSize || flush();
    }

    DownloadError lastError() const { return fileFailure("Cannot write", m_path, m_errno); }

    const std::filesystem::path& path() const { return m_path; }

    // Writes out what is buffered and syncs it, so that the file can be read whole.
    Result<void, DownloadError> complete()
    {
        if (!flush()) return unexpected(lastError());
        if (::fsync(m_fd) != 0) return unexpected(fileFailure("Cannot sync", m_path, errno));
        return {};
    }

    // Renames the completed file over `destination`, so a power cut never leaves a file with the
    // final name but missing data.
    Result<void, DownloadError> commitTo(const std::filesystem::path& destination)
    {
        if (auto completed = complete(); !completed) return completed;
        if (::rename(m_path.c_str(), destination.c_str()) != 0)
            return unexpected(fileFailure("Cannot move into place", destination, errno));
        m_committed = true;
        return {};
    }

    // Removes what an interrupted run left under the temporary name, unless a running download
    // still holds it. Whatever it is (a link, a folder's name, a file) is never opened through.
    static Result<void, DownloadError> removeStale(const std::filesystem::path& path)
    {
        struct stat st {};
        if (::lstat(path.c_str(), &st) != 0) return {};
        if (S_ISREG(st.st_mode)) {
            if (const auto file = RegularFile::open(path, O_RDONLY, RegularFile::Links::Refuse)) {
                const bool held = ::flock(file->get(), LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK;
                if (held) return unexpected(failure(DownloadError::Kind::FileSystem, busy(path)));
            }
        }
        if (::unlink(path.c_str()) != 0 && errno != ENOENT)
            return unexpected(fileFailure("Cannot remove the stale", path, errno));
        return {};
    }

private:
    PartFile(std::filesystem::path path, int fd) : m_path(std::move(path)), m_fd(fd) { m_buffer.reserve(kWriteBufferSize); }

    static std::string busy(const std::filesystem::path& path) { return "Another download is writing " + path.filename().string(); }

    bool flush()
    {
        std::size_t done = 0;
        while (done < m_buffer.size()) {
            const ssize_t n = ::write(m_fd, m_buffer.data() + done, m_buffer.size() - done);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) {
                m_errno = n < 0 ? errno : EIO;
                return false;
            }
            done += static_cast<std::size_t>(n);
        }
        m_buffer.clear();
        return true;
    }

    std::filesystem::path m_path;
    int m_fd;
    std::vector<char> m_buffer;
    int m_errno = 0;
    bool m_committed = false;
};

// State shared with libcurl's callbacks during one transfer.
struct Transfer {
    CURL* curl = nullptr;
    const FileDownloader::Request* request = nullptr;
    PartFile* file = nullptr;
    Sha256 digest;
    std::int64_t received = 0;
    std::int64_t total = -1;
    std::int64_t lastReported = 0;
    long refusedStatus = 0;  // a non-2xx answer whose body arrived
    std::map<std::string, std::string> headers;
    bool cancelled = false;
    bool writeFailed = false;

    bool cancelRequested()
    {
        if (request->cancel && request->cancel->load()) cancelled = true;
        return cancelled;
    }
};

std::size_t onData(char* data, std::size_t size, std::size_t count, void* user)
{
    auto* transfer = static_cast<Transfer*>(user);
    const std::size_t bytes = size * count;
    if (transfer->cancelRequested()) return 0;
    long status = 0;
    curl_easy_getinfo(transfer->curl, CURLINFO_RESPONSE_CODE, &status);
    if (!isSuccess(status)) {
        // An error page must never reach the file; stop reading it.
        transfer->refusedStatus = status;
        return 0;
    }
    if (transfer->received == 0) {
        curl_off_t length = -1;
        if (curl_easy_getinfo(transfer->curl, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length) == CURLE_OK && length >= 0)
            transfer->total = length;
    }
    if (!transfer->file->write(data, bytes)) {
        transfer->writeFailed = true;
        return 0;
    }
    transfer->digest.update(data, bytes);
    transfer->received += static_cast<std::int64_t>(bytes);
    const auto& onProgress = transfer->request->onProgress;
    if (onProgress && transfer->received - transfer->lastReported >= transfer->request->progressStep) {
        transfer->lastReported = transfer->received;
        onProgress(transfer->received, transfer->total);
    }
    return bytes;
}

std::size_t onHeader(char* data, std::size_t size, std::size_t count, void* user)
{
    auto* transfer = static_cast<Transfer*>(user);
    const std::string_view line(data, size * count);
    const std::size_t colon = line.find(':');
    if (colon != std::string_view::npos && transfer->headers.size() < 100) {
        std::string name(line.substr(0, colon));
        std::transform(name.begin(), name.end(), name.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
        std::string_view value = line.substr(colon + 1);
        while (!value.empty() && (value.front() == ' ' || value.front() == '\t')) value.remove_prefix(1);
        while (!value.empty() && (value.back() == '\r' || value.back() == '\n' || value.back() == ' ')) value.remove_suffix(1);
        transfer->headers[name] = std::string(value);
    }
    return size * count;
}

int onTick(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t)
{
    // Also called about once a second while no data flows, so a stalled transfer cancels too.
    return static_cast<Transfer*>(user)->cancelRequested() ? 1 : 0;
}

std::string lowerCase(std::string text)
{
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

}  // namespace

const char* logName(DownloadError::Kind kind)
{
    switch (kind) {
    case DownloadError::Kind::Network: return "network";
    case DownloadError::Kind::CannotConnect: return "cannotConnect";
    case DownloadError::Kind::HostNotFound: return "hostNotFound";
    case DownloadError::Kind::TimedOut: return "timedOut";
    case DownloadError::Kind::ConnectionLost: return "connectionLost";
    case DownloadError::Kind::Certificate: return "certificate";
    case DownloadError::Kind::HttpStatus: return "httpStatus";
    case DownloadError::Kind::Truncated: return "truncated";
    case DownloadError::Kind::ChecksumMismatch: return "checksumMismatch";
    case DownloadError::Kind::Rejected: return "rejected";
    case DownloadError::Kind::DiskFull: return "diskFull";
    case DownloadError::Kind::FileSystem: return "fileSystem";
    case DownloadError::Kind::Cancelled: return "cancelled";
    }
    return "unknown";
}

bool isWorthRetrying(const DownloadError& error)
{
    switch (error.kind) {
    case DownloadError::Kind::Network:
    case DownloadError::Kind::CannotConnect:
    case DownloadError::Kind::HostNotFound:
    case DownloadError::Kind::TimedOut:
    case DownloadError::Kind::ConnectionLost:
    case DownloadError::Kind::Truncated: return true;
    case DownloadError::Kind::HttpStatus:
        return error.httpStatus == 408 || error.httpStatus == 429 || error.httpStatus >= 500;
    case DownloadError::Kind::Certificate:  // a certificate is not trusted a second later either
    case DownloadError::Kind::ChecksumMismatch:
    case DownloadError::Kind::Rejected:
    case DownloadError::Kind::DiskFull:
    case DownloadError::Kind::FileSystem:
    case DownloadError::Kind::Cancelled: return false;
    }
    return false;
}

std::filesystem::path FileDownloader::partPath(const std::filesystem::path& destination)
{
    std::filesystem::path part = destination;
    part += ".part";
    return part;
}

Result<void, DownloadError> FileDownloader::removeLeftoverPart(const std::filesystem::path& destination)
{
    return PartFile::removeStale(partPath(destination));
}

Result<Downloaded, DownloadError> FileDownloader::download(const Request& request) const
{
    using Kind = DownloadError::Kind;
    if (request.cancel && request.cancel->load()) return unexpected(failure(Kind::Cancelled, "Cancelled before the start"));

    initialiseCurlOnce();
    UniqueCPtr<CURL, curl_easy_cleanup> curl(curl_easy_init());
    if (!curl) {
        DownloadError error = failure(Kind::Network, "Cannot create a transfer");
        error.host = hostOf(request.url.c_str());
        return unexpected(std::move(error));
    }

    auto file = PartFile::create(partPath(request.destination), request.access);
    if (!file) return unexpected(std::move(file).error());

    Transfer transfer;
    transfer.curl = curl.get();
    transfer.request = &request;
    transfer.file = file->get();

    char errorText[CURL_ERROR_SIZE] = {};
    const long timeout = std::max<long>(1, static_cast<long>(request.inactivityTimeout.count()));
    CURL* c = curl.get();
    curl_easy_setopt(c, CURLOPT_URL, request.url.c_str());
    curl_easy_setopt(c, CURLOPT_ERRORBUFFER, errorText);
    curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(c, CURLOPT_MAXREDIRS, 10L);
    // A redirect must not turn the download into a read of a local file or another protocol.
    curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(c, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT, timeout);
    // Inactivity, not duration: less than one byte a second for `timeout` seconds ends it.
    curl_easy_setopt(c, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(c, CURLOPT_LOW_SPEED_TIME, timeout);
    curl_easy_setopt(c, CURLOPT_BUFFERSIZE, 256L * 1024L);
    curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, &onData);
    curl_easy_setopt(c, CURLOPT_WRITEDATA, &transfer);
    curl_easy_setopt(c, CURLOPT_HEADERFUNCTION, &onHeader);
    curl_easy_setopt(c, CURLOPT_HEADERDATA, &transfer);
    curl_easy_setopt(c, CURLOPT_XFERINFOFUNCTION, &onTick);
    curl_easy_setopt(c, CURLOPT_XFERINFODATA, &transfer);
    curl_easy_setopt(c, CURLOPT_NOPROGRESS, 0L);

    CURLcode code = CURLE_OK;
    {
        // curl words socket errors with the C library's strerror: the detail is for the log.
        const EnglishMessages english;
        code = curl_easy_perform(c);
    }
    long status = 0;
    curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &status);
    if (transfer.total < 0) {  // an empty body never reached onData
        curl_off_t length = -1;
        if (curl_easy_getinfo(c, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length) == CURLE_OK && length >= 0) transfer.total = length;
    }
    // Where the transfer last went (after redirects).
    char* lastUrl = nullptr;
    curl_easy_getinfo(c, CURLINFO_EFFECTIVE_URL, &lastUrl);
    const std::string host = hostOf(lastUrl ? lastUrl : request.url.c_str());
    // Every failure from here on names the server it came from.
    const auto failed = [&host](DownloadError error) {
        error.host = host;
        return unexpected(std::move(error));
    };

    if (transfer.cancelled || transfer.cancelRequested()) return failed(failure(Kind::Cancelled, "Cancelled"));
    if (transfer.refusedStatus != 0)
        return failed(failure(Kind::HttpStatus, "HTTP " + std::to_string(transfer.refusedStatus), transfer.refusedStatus));
    if (transfer.writeFailed) {
        DownloadError error = transfer.file->lastError();
        error.received = transfer.received;
        error.total = transfer.total;
        return failed(std::move(error));
    }
    const auto cutShort = [&transfer, &failed](std::string detail) {
        DownloadError error = failure(Kind::Truncated, std::move(detail));
        error.received = transfer.received;
        error.total = transfer.total;
        return failed(std::move(error));
    };
    if (code == CURLE_PARTIAL_FILE) return cutShort("Connection closed after " + std::to_string(transfer.received) + " bytes");
    if (code != CURLE_OK) {
        // The error buffer says it precisely and often ends with the generic text already.
        const std::string detail = errorText[0] != '\0' ? errorText : curl_easy_strerror(code);
        return failed(failure(kindOf(code), detail));
    }
    if (!isSuccess(status)) return failed(failure(Kind::HttpStatus, "HTTP " + std::to_string(status), status));
    if (transfer.total >= 0 && transfer.received != transfer.total)
        return cutShort(std::to_string(transfer.received) + " of " + std::to_string(transfer.total) + " bytes arrived");

    if (request.onProgress) request.onProgress(transfer.received, transfer.total);

    Downloaded result{transfer.received, transfer.digest.finishHex(), status, std::move(transfer.headers)};
    if (!request.expectedSha256.empty() && result.sha256 != lowerCase(request.expectedSha256))
        return failed(failure(Kind::ChecksumMismatch, "Expected SHA-256 " + lowerCase(request.expectedSha256) + ", got " + result.sha256));
    if (request.verify) {
        if (auto completed = transfer.file->complete(); !completed) return failed(std::move(completed).error());
        if (std::optional<std::string> reason = request.verify(transfer.file->path(), result)) return failed(failure(Kind::Rejected, *reason));
    }
    if (transfer.cancelRequested()) return failed(failure(Kind::Cancelled, "Cancelled"));
    if (auto committed = transfer.file->commitTo(request.destination); !committed) return failed(std::move(committed).error());
    return result;
}
