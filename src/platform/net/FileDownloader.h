#pragma once

#include "base/Result.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>

// Why a download failed. `detail` is for the log: the transfer library's own words, in English;
// what the user is told comes from the kind and the fields below (see DownloadErrorText.h).
struct DownloadError {
    enum class Kind {
        Network,           // another failure of the transfer (too many redirects, a redirect elsewhere…)
        CannotConnect,     // nothing took the connection at the server's address (refused, unreachable)
        HostNotFound,      // the server's name did not resolve
        TimedOut,          // nothing arrived for the inactivity bound, connecting included
        ConnectionLost,    // the connection broke off (reset, a failed send or receive, no answer)
        Certificate,       // the secure connection failed: its certificate is not trusted, or the handshake
        HttpStatus,        // the final answer was not 2xx; `httpStatus` holds it
        Truncated,         // fewer bytes arrived than the server announced
        ChecksumMismatch,  // the body's SHA-256 differs from the expected one
        Rejected,          // the caller's check refused the body (an error page, a cut-off file)
        DiskFull,          // the file system of the destination has no room left (or the quota is used)
        FileSystem,        // the temporary file could not be written or moved into place
        Cancelled,         // the caller's cancel flag was raised
    };
    Kind kind = Kind::Network;
    long httpStatus = 0;
    std::string detail;  // short English text for logs: the library's message, the status, …
    // Truncated, DiskFull: the bytes that arrived, and the length the server announced (-1: none).
    std::int64_t received = 0;
    std::int64_t total = -1;
    // The server the failing request went to (after redirects); empty before any request.
    std::string host = {};
    // DiskFull, FileSystem: the errno of the failed call, told in the user's language; 0 for a
    // temporary file another download holds.
    int systemError = 0;
};

// For log lines (not toString(): QTest would take one it finds for a compared value as its own to free).
const char* logName(DownloadError::Kind kind);

// Whether the same request may well succeed later: the connection failed or broke off, or the
// server answered that it is busy or failing (408, 429, 5xx). Not for an answer it gave on purpose
// (404), a body that is not the expected file, or a local disk.
bool isWorthRetrying(const DownloadError& error);

// What a completed download delivered.
struct Downloaded {
    std::int64_t bytes = 0;
    std::string sha256;  // lower-case hex digest of the stored file
    long httpStatus = 0;
    // The response headers of every answer on the way (redirects first, so the last answer's
    // win), by lower-case name; at most 100.
    std::map<std::string, std::string> headers;
};

// Blocking download of one URL to one file, over libcurl. Qt-free.
//
// The body streams into "<destination>.part" beside the destination (never the system temporary
// folder: model files are gigabytes) and is hashed as it arrives. Only a complete file whose
// length matches the announced Content-Length, and whose digest matches when one is expected, is
// renamed over the destination (after the caller's `verify`, when given); every failure or
// cancellation removes the temporary file and leaves the destination untouched. The temporary
// file is created exclusively: a link planted under its name is removed, never followed. Redirects are followed (http and https only). There is no
// limit on the whole transfer, only on inactivity.
//
// Thread-safety: each call is independent; run it on a worker thread. The callbacks run on the
// calling thread, inside the transfer.
class FileDownloader final {
public:
    struct Request {
        std::string url;
        std::filesystem::path destination;  // its folder must exist
        std::string expectedSha256;         // hex, any case; empty: no check
        // Called with the bytes received so far and the announced total (-1 when unknown), at
        // most once per `progressStep` bytes, and once more when the body is complete.
        std::function<void(std::int64_t received, std::int64_t total)> onProgress;
        std::int64_t progressStep = 1 << 20;
        // Polled during the transfer; raising it ends the download with Kind::Cancelled.
        const std::atomic<bool>* cancel = nullptr;
        // The download fails when no byte arrives for this long (also bounds connecting).
        std::chrono::seconds inactivityTimeout{30};
        // Judges the complete body (written to `body`, not yet in place) before it replaces the
        // destination; a reason refuses it with Kind::Rejected and nothing reaches the destination.
        std::function<std::optional<std::string>(const std::filesystem::path& body, const Downloaded& answer)> verify;
        // Who may read the temporary file, and so the file put in place: the user alone (0600
        // whatever the umask: the data folder's files), or others too as the umask allows (0644
        // less the umask: a cache other programs may share).
        enum class Access { Private, Shared };
        Access access = Access::Shared;
    };

    // The temporary file a download to `destination` writes.
    static std::filesystem::path partPath(const std::filesystem::path& destination);
    // Removes the temporary file an interrupted download to `destination` left, unless a running
    // download still writes it (then that is the error). No file is no error.
    static Result<void, DownloadError> removeLeftoverPart(const std::filesystem::path& destination);

    Result<Downloaded, DownloadError> download(const Request& request) const;
};
