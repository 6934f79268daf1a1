#pragma once

#include "base/Result.h"
#include "platform/net/FileDownloader.h"

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// Fetches a model repository's files from the model hub into its folder of the neural speech
// model cache, one file after another on the calling thread, and tells whether a folder holds a
// complete download. The cache layout is an external interface:
//   <base>/<cache subfolder>/<sanitised repository id>/<remote file name>
// where <base> is $QWEN3_CACHE_DIR, else $QWEN3_ASR_CACHE_DIR, else the user's cache folder.
// A file appears under its final name only once it has arrived whole; a transfer in progress
// writes "<name>.part", which never ends in ".safetensors".
namespace HuggingFaceDownloader {

struct DownloadError {
    enum class Kind {
        FailedToDownload,       // payload: the file name and why ("model.safetensors (HTTP 404)")
        InvalidRemoteFileName,  // payload: the refused name
        FileSystem,             // payload: the folder; `systemError`: why
        Cancelled,              // the caller's cancel flag was raised; payload: the file under way
    };
    Kind kind = Kind::FailedToDownload;
    std::string payload;
    // FailedToDownload: why the last attempt's transfer failed, for the screen to tell in the
    // user's language (the payload is English).
    std::optional<::DownloadError> transfer = std::nullopt;
    // FileSystem: the errno, for the screen to tell in the user's language.
    int systemError = 0;

    std::string errorDescription() const;
};

// Called with the fraction of the repository's files done, 0 to 1. Per-file reports come from
// inside the transfer, on the calling thread.
using ProgressHandler = std::function<void(double fraction)>;

// The hub's base address: $PARLANSCRIBE_HUB_URL, else the build's default; no trailing slash.
std::string hubBaseUrl();

// The cache: $QWEN3_CACHE_DIR, else $QWEN3_ASR_CACHE_DIR, else the user's cache folder, with
// `cacheDirName` below it. Neither made nor looked at.
std::filesystem::path cacheRoot(const std::string& cacheDirName);
// The repository's folder below the cache, created with its parents.
Result<std::filesystem::path, DownloadError> cacheDirectory(const std::string& modelId, const std::string& cacheDirName);

// The repository id as a folder name: characters other than ASCII letters, digits, ".", "_" and
// "-" become "_" (one per Unicode scalar), "." and "_" are removed from both ends, and an empty
// result is "model".
std::string sanitizedFolderName(std::string_view modelId);

// True when the folder holds everything a download fetches: "config.json", the additional files,
// and either every shard the local "model.safetensors.index.json" names or "model.safetensors"
// (or only the additional files, when one of them is a ".safetensors" file), each one plausible:
// JSON files parse, checkpoints have a sound header that fits the file, nothing is a web page.
bool weightsExist(const std::filesystem::path& folder, const std::vector<std::string>& additionalFiles = {});

// Fetches "config.json", the additional files, then the shards named by the repository's index
// (or "model.safetensors") into `folder`, skipping files already present and plausible (see
// weightsExist). Files completed before a failure stay and are skipped by the next call. An index
// that names an unsafe file is refused before it is stored. Raising `cancel` ends the transfer
// under way within about a second (also a pause between attempts) with Kind::Cancelled, leaving
// nothing of that file behind.
Result<void, DownloadError> downloadWeights(const std::string& modelId, const std::filesystem::path& folder,
                                            const std::vector<std::string>& additionalFiles, const ProgressHandler& progress = {},
                                            const std::atomic<bool>* cancel = nullptr);

// Longest remote file name accepted (the longest a Linux file name can be).
inline constexpr std::size_t kMaxRemoteFileName = 255;

// Accepts only names of at most kMaxRemoteFileName ASCII letters, digits, ".", "_" and "-" that
// do not begin with "." and hold no "..". A refused name in the error is cut to that length.
Result<std::string, DownloadError> validatedRemoteFileName(std::string_view name);

// `folder / name`, refused unless it stays inside `folder`.
Result<std::filesystem::path, DownloadError> safeDestination(const std::filesystem::path& folder, const std::string& name);

// One file with up to three attempts, pausing 1 s and then 2 s between them and printing a retry
// line on standard output. Only a 2xx answer whose body has the announced length, matches the
// size and SHA-256 the hub announces for it (when it does), is no web page and is plausible for
// its name (see weightsExist) is moved to `destination`; a stalled transfer fails after 30 s
// without data, however long the whole takes. A raised `cancel` is not retried.
Result<void, DownloadError> downloadFile(const std::string& url, const std::filesystem::path& destination, const std::string& fileName,
                                         const std::function<void(std::int64_t written, std::int64_t expected)>& progress = {},
                                         const std::atomic<bool>* cancel = nullptr);

}  // namespace HuggingFaceDownloader
