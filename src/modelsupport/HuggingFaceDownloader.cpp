/*
 * Fetches a model's files from the hub into a cache folder and judges whether such a folder is
 * complete. cacheDirectory() turns a model id into its folder, weightsExist() checks the folder
 * and downloadWeights() fills it; the last two build the same file list from config.json, the
 * caller's additional files and the shards an index names. contentProblem() decides both whether a
 * stored file may stay and whether a fetched one is accepted. File names pass
 * validatedRemoteFileName() before a listed file is fetched.
 */
#include "modelsupport/HuggingFaceDownloader.h"

#include "modelsupport/SafetensorsFile.h"
#include "base/EnglishMessages.h"
#include "base/RegularFileOpen.h"
#include "platform/net/FileDownloader.h"
#include "platform/net/HubAnswer.h"

#include <nlohmann/json.hpp>
#include <unicode/utf8.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <optional>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <unistd.h>
#include <set>
#include <thread>

#ifndef PARLANSCRIBE_HUB_BASE_URL
// The default chosen at build time; hubBaseUrl() lets the environment override it.
#define PARLANSCRIBE_HUB_BASE_URL "https://huggingface.co"
#endif

namespace fs = std::filesystem;

namespace HuggingFaceDownloader {

namespace {

// Counts all tries, the first one included.
constexpr int kAttempts = 3;
constexpr const char* kIndexName = "model.safetensors.index.json";
constexpr const char* kSingleWeights = "model.safetensors";

std::string trimmed(std::string_view text)
{
    // The range from '\t' to '\r' covers tab, line feed, vertical tab, form feed and carriage
    // return, whatever the locale.
    const auto blank = [](char c) { return c == ' ' || (c >= '\t' && c <= '\r'); };
    while (!text.empty() && blank(text.front())) text.remove_prefix(1);
    while (!text.empty() && blank(text.back())) text.remove_suffix(1);
    return std::string(text);
}

fs::path userCacheFolder()
{
    // A relative XDG_CACHE_HOME is ignored, as the XDG specification demands, and the folder under
    // HOME is used.
    if (const char* xdg = std::getenv("XDG_CACHE_HOME"); xdg && fs::path(xdg).is_absolute()) return xdg;
    const char* home = std::getenv("HOME");
    return fs::path(home ? home : "/") / ".cache";
}

bool isFile(const fs::path& path)
{
    // The error_code form does not throw; a path that cannot be examined counts as no file.
    std::error_code error;
    return fs::is_regular_file(path, error);
}

std::optional<nlohmann::json> readJson(const fs::path& path)
{
    const Result<std::string, RegularFile::OpenError> bytes = RegularFile::readAll(path);
    if (!bytes) return std::nullopt;
    // With exceptions switched off, a syntax error yields a discarded value, turned into none
    // below.
    auto json = nlohmann::json::parse(*bytes, nullptr, false);
    if (json.is_discarded()) return std::nullopt;
    return json;
}

// What an index names: the distinct shard names, sorted (empty when the index is missing or
// unusable), or the first name that is not safe to write.
struct IndexShards {
    std::vector<std::string> shards;
    std::optional<std::string> unsafeName;
};

IndexShards shardsFromIndex(const fs::path& indexPath)
{
    const std::optional<nlohmann::json> json = readJson(indexPath);
    if (!json || !json->is_object()) return {};
    const auto map = json->find("weight_map");
    if (map == json->end() || !map->is_object()) return {};
    // Many tensors share a shard, so the set keeps each name once, and in order.
    std::set<std::string> shards;
    for (const auto& [tensor, shard] : map->items()) {
        // One entry that is not a string makes the whole index unusable, rather than giving a list
        // that lacks a shard.
        if (!shard.is_string()) return {};
        const std::string& name = shard.get_ref<const std::string&>();
        if (!validatedRemoteFileName(name)) return {{}, name};
        shards.insert(name);
    }
    return {{shards.begin(), shards.end()}, std::nullopt};
}

// `prefix` must be in lower case, since only `text` is lowered. The cast to unsigned char is
// needed because tolower is undefined for negative values.
bool startsWithNoCase(std::string_view text, std::string_view prefix)
{
    return text.size() >= prefix.size()
           && std::equal(prefix.begin(), prefix.end(), text.begin(), [](char a, char b) { return std::tolower(static_cast<unsigned char>(a)) == b; });
}

// Why the file under `path`, fetched as the repository's file `name`, cannot be what the
// repository holds; none when it can be. JSON must parse, a checkpoint must have a sound header
// whose arrays lie within the file (so a cut-off shard fails), and nothing may be a web page.
std::optional<std::string> contentProblem(const fs::path& path, const std::string& name)
{
    // The name given by the repository selects the check, not the path, because a body being
    // verified may lie under another name.
    if (name.ends_with(".safetensors")) {
        auto weights = SafetensorsFile::read(path);
        if (!weights) return "not a checkpoint (" + weights.error().errorDescription() + ")";
        return std::nullopt;
    }
    if (name.ends_with(".json")) {
        if (!readJson(path)) return std::string("not JSON");
        return std::nullopt;
    }
    const Result<FileDescriptor, RegularFile::OpenError> file = RegularFile::open(path, O_RDONLY);
    if (!file) return file.error().reason();
    char head[64] = {};
    const ssize_t count = ::pread(file->get(), head, sizeof head, 0);
    // The clamp keeps the -1 of a failed read from becoming a huge length.
    std::string_view text(head, static_cast<std::size_t>(std::max<ssize_t>(count, 0)));
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front()))) text.remove_prefix(1);
    if (startsWithNoCase(text, "<!doctype html") || startsWithNoCase(text, "<html")) return std::string("a web page");
    return std::nullopt;
}

// Checks a fetched body against what the hub tells about the file (its size and, for large
// files, its SHA-256, on the answer that redirects to the storage) and against its content.
std::optional<std::string> answerProblem(const fs::path& body, const Downloaded& answer, const std::string& name)
{
    // The hub's statements are checked first; the content is read only when they raise no problem.
    if (auto problem = hubAnswerProblem(answer)) return problem;
    return contentProblem(body, name);
}

// When true, the caller has chosen its own weights, so neither the index nor model.safetensors is
// considered.
bool namesWeights(const std::vector<std::string>& additionalFiles)
{
    return std::any_of(additionalFiles.begin(), additionalFiles.end(), [](const std::string& name) { return name.ends_with(".safetensors"); });
}

// A null `cancel` means that the operation cannot be cancelled.
bool raised(const std::atomic<bool>* cancel)
{
    return cancel && cancel->load();
}

// Sleeps `pause`, waking early when `cancel` is raised; false when it was.
bool pauseUnlessCancelled(std::chrono::milliseconds pause, const std::atomic<bool>* cancel)
{
    // A raised flag is noticed after about 50 ms at most. The last step is shortened: a pause of
    // 120 ms sleeps 50, 50 and 20.
    constexpr auto kStep = std::chrono::milliseconds(50);
    for (auto slept = std::chrono::milliseconds(0); slept < pause; slept += kStep) {
        if (raised(cancel)) return false;
        std::this_thread::sleep_for(std::min(kStep, pause - slept));
    }
    // Catches a flag raised during the last step.
    return !raised(cancel);
}

// Takes the global DownloadError of the transport, not the type of the same name in this
// namespace.
std::string describe(const ::DownloadError& error)
{
    if (error.kind == ::DownloadError::Kind::HttpStatus) return "HTTP " + std::to_string(error.httpStatus);
    return error.detail;
}

}  // namespace

std::string DownloadError::errorDescription() const
{
    switch (kind) {
    case Kind::FailedToDownload: return "Failed to download: " + payload;
    case Kind::InvalidRemoteFileName: return "Refusing to write unsafe remote file name: " + payload;
    case Kind::FileSystem: return "Cannot use the model cache folder: " + payload + ": " + englishErrorText(systemError);
    case Kind::Cancelled: return "Download cancelled: " + payload;
    }
    return payload;
}

std::string hubBaseUrl()
{
    const char* configured = std::getenv("PARLANSCRIBE_HUB_URL");
    // An empty variable counts as unset. Trailing slashes are removed because the callers add
    // their own.
    std::string url = configured && *configured ? configured : PARLANSCRIBE_HUB_BASE_URL;
    while (url.ends_with('/')) url.pop_back();
    return url;
}

fs::path cacheRoot(const std::string& cacheDirName)
{
    fs::path base = userCacheFolder();
    // The first variable that is not blank wins; the order of the list is the priority.
    for (const char* variable : {"QWEN3_CACHE_DIR", "QWEN3_ASR_CACHE_DIR"}) {
        const char* value = std::getenv(variable);
        if (value && !trimmed(value).empty()) {
            base = value;  // as given: the trimming only decides whether it is set
            break;
        }
    }
    return base / cacheDirName;
}

Result<fs::path, DownloadError> cacheDirectory(const std::string& modelId, const std::string& cacheDirName)
{
    const fs::path folder = cacheRoot(cacheDirName) / sanitizedFolderName(modelId);
    std::error_code error;
    fs::create_directories(folder, error);
    // create_directories may report nothing although no folder is there; ENOTDIR then supplies the
    // reason.
    if (error || !fs::is_directory(folder))
        return unexpected(DownloadError{DownloadError::Kind::FileSystem, folder.string(), std::nullopt, error ? error.value() : ENOTDIR});
    return folder;
}

// Makes a single path component of a model id: "org/model" becomes "org_model". Characters outside
// the plain ASCII set become one underscore per code point, not per byte.
std::string sanitizedFolderName(std::string_view modelId)
{
    std::string name;
    const auto* bytes = reinterpret_cast<const uint8_t*>(modelId.data());
    const auto length = static_cast<int32_t>(modelId.size());
    for (int32_t i = 0; i < length;) {
        UChar32 c;
        // Advances i past the whole sequence; a malformed one sets c to a negative value, which
        // also ends up as an underscore.
        U8_NEXT(bytes, i, length, c);
        const bool kept = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' || c == '_' || c == '-';
        name.push_back(kept ? static_cast<char>(c) : '_');
    }
    // Dots and underscores are cut from both ends, so the result is never "." or ".." or a hidden
    // name: "../x" becomes ".._x" and then "x". An id with nothing else in it falls back to
    // "model".
    const std::size_t begin = name.find_first_not_of("._");
    if (begin == std::string::npos) return "model";
    return name.substr(begin, name.find_last_not_of("._") - begin + 1);
}

bool weightsExist(const fs::path& folder, const std::vector<std::string>& additionalFiles)
{
    std::vector<std::string> required{"config.json"};
    required.insert(required.end(), additionalFiles.begin(), additionalFiles.end());
    if (!namesWeights(additionalFiles)) {
        // A missing index and an unusable one look the same here: no shards, so the single weights
        // file is required.
        const IndexShards index = shardsFromIndex(folder / kIndexName);
        if (index.unsafeName) return false;
        if (index.shards.empty()) required.emplace_back(kSingleWeights);
        else required.insert(required.end(), index.shards.begin(), index.shards.end());
    }
    // Present is not enough: a file that cannot be what the hub holds (an error page stored by
    // an older version, a cut-off shard) makes the folder incomplete, so it is fetched again.
    return std::all_of(required.begin(), required.end(), [&](const std::string& name) {
        // The order matters: the name is validated before it is joined to the folder, and the
        // content check, the costly step, runs only on a file that exists.
        return validatedRemoteFileName(name) && isFile(folder / name) && !contentProblem(folder / name, name);
    });
}

// Accepts one plain file name. A slash is not among the allowed characters, so no folder can be
// named: "model-00001-of-00002.safetensors" passes, while "a/b", ".env" and "a..b" are refused.
Result<std::string, DownloadError> validatedRemoteFileName(std::string_view name)
{
    const auto allowed = [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' || c == '_' || c == '-';
    };
    if (name.empty() || name.size() > kMaxRemoteFileName || name.front() == '.' || name.find("..") != std::string_view::npos
        || !std::all_of(name.begin(), name.end(), allowed)) {
        // A refused name may be anything the hub sent: the error carries a bounded piece of it.
        std::string shown(name.substr(0, kMaxRemoteFileName));
        if (name.size() > kMaxRemoteFileName) shown += "…";
        return unexpected(DownloadError{DownloadError::Kind::InvalidRemoteFileName, shown});
    }
    return std::string(name);
}

// Compares the paths as text after resolving "." and "..", without touching the disk, so links are
// not followed.
Result<fs::path, DownloadError> safeDestination(const fs::path& folder, const std::string& name)
{
    const fs::path destination = (folder / name).lexically_normal();
    std::string root = folder.lexically_normal().string();
    // Without the closing slash, "/c/model2/x" would count as lying inside "/c/model". The size
    // test below refuses a name that resolves to the folder itself.
    if (!root.ends_with('/')) root += '/';
    if (!destination.string().starts_with(root) || destination.string().size() == root.size())
        return unexpected(DownloadError{DownloadError::Kind::InvalidRemoteFileName, name});
    return destination;
}

Result<void, DownloadError> downloadFile(const std::string& url, const fs::path& destination, const std::string& fileName,
                                         const std::function<void(std::int64_t, std::int64_t)>& progress, const std::atomic<bool>* cancel)
{
    FileDownloader::Request request;
    request.url = url;
    request.destination = destination;
    request.onProgress = progress;
    request.progressStep = 64 * 1024;
    request.cancel = cancel;
    request.inactivityTimeout = std::chrono::seconds(30);
    // Runs on the fetched body, so a download with bad content fails like any other and is
    // retried. The reference to `fileName` holds because the request does not outlive this call.
    request.verify = [&fileName](const fs::path& body, const Downloaded& answer) { return answerProblem(body, answer, fileName); };

    // Has no end condition of its own: success, cancellation and the last failed attempt each
    // return from inside.
    for (int attempt = 1;; ++attempt) {
        auto downloaded = FileDownloader().download(request);
        if (downloaded) return {};
        // The flag is looked at as well, so a transfer that failed for another reason while being
        // cancelled is still reported as cancelled.
        if (downloaded.error().kind == ::DownloadError::Kind::Cancelled || raised(cancel))
            return unexpected(DownloadError{DownloadError::Kind::Cancelled, fileName});
        const DownloadError error{DownloadError::Kind::FailedToDownload, fileName + " (" + describe(downloaded.error()) + ")", downloaded.error()};
        if (attempt == kAttempts) return unexpected(error);
        std::printf("[Download] Retry %d/%d for %s: %s\n", attempt, kAttempts, fileName.c_str(), error.errorDescription().c_str());
        std::fflush(stdout);
        // The pause doubles: 1 s after the first failure and 2 s after the second; the third
        // returns before reaching this line.
        if (!pauseUnlessCancelled(std::chrono::seconds(1 << (attempt - 1)), cancel))
            return unexpected(DownloadError{DownloadError::Kind::Cancelled, fileName});
    }
}

// Settles the file list first, fetching the index if needed, then goes through the files in order
// and stops at the first failure. Files already stored stay, so a later call takes up the rest.
Result<void, DownloadError> downloadWeights(const std::string& modelId, const fs::path& folder, const std::vector<std::string>& additionalFiles,
                                            const ProgressHandler& progress, const std::atomic<bool>* cancel)
{
    const std::string base = hubBaseUrl() + "/" + modelId + "/resolve/main";
    std::vector<std::string> files{"config.json"};
    files.insert(files.end(), additionalFiles.begin(), additionalFiles.end());

    if (!namesWeights(additionalFiles)) {
        const fs::path indexPath = folder / kIndexName;
        IndexShards index = shardsFromIndex(indexPath);
        if (!isFile(indexPath) || index.unsafeName) {
            // One plain attempt: a repository without an index answers 404 and has one weights
            // file. The index's names are checked before it is stored, so an index that names an
            // unsafe file never lands in the folder to be read again.
            std::error_code ignored;
            // Removed before the fetch, so that if it fails no old index is left to be read again
            // below.
            fs::remove(indexPath, ignored);
            // Set by the verify step to tell an index refused for its names from an ordinary
            // failed fetch, which is ignored.
            std::optional<std::string> unsafeName;
            FileDownloader::Request request;
            request.url = base + "/" + kIndexName;
            request.destination = indexPath;
            request.cancel = cancel;
            request.verify = [&](const fs::path& body, const Downloaded& answer) -> std::optional<std::string> {
                if (auto problem = answerProblem(body, answer, kIndexName)) return problem;
                unsafeName = shardsFromIndex(body).unsafeName;
                if (unsafeName) return std::string("names an unsafe file");
                return std::nullopt;
            };
            (void)FileDownloader().download(request);
            if (raised(cancel)) return unexpected(DownloadError{DownloadError::Kind::Cancelled, kIndexName});
            // The name was refused by this same function, so the result surely holds an error to
            // pass on.
            if (unsafeName) return unexpected(validatedRemoteFileName(*unsafeName).error());
            index = shardsFromIndex(indexPath);
        }
        // An index without usable shards is dropped and the single weights file takes its place,
        // the same choice weightsExist() makes.
        if (index.shards.empty()) {
            std::error_code ignored;
            fs::remove(indexPath, ignored);
            files.emplace_back(kSingleWeights);
        } else {
            files.insert(files.end(), index.shards.begin(), index.shards.end());
        }
    }

    // At least 1, as config.json is always listed, so the divisions below are sound.
    const double n = static_cast<double>(files.size());
    for (std::size_t i = 0; i < files.size(); ++i) {
        auto name = validatedRemoteFileName(files[i]);
        if (!name) return unexpected(std::move(name).error());
        auto destination = safeDestination(folder, *name);
        if (!destination) return unexpected(std::move(destination).error());
        // A present file is kept only when it can be what the hub holds; otherwise it is fetched
        // again (and replaced only once the new one has passed the same checks).
        if (!isFile(*destination) || contentProblem(*destination, *name)) {
            // Each file counts for an equal share, whatever its size: with 4 files, the second one
            // half done gives (0.5 + 1) / 4 = 0.375. While the expected size is unknown nothing is
            // reported, and the share is added when the file is done.
            const auto perFile = [&](std::int64_t written, std::int64_t expected) {
                if (progress && expected >= 1) progress((static_cast<double>(written) / static_cast<double>(expected) + static_cast<double>(i)) / n);
            };
            if (auto fetched = downloadFile(base + "/" + *name, *destination, *name, perFile, cancel); !fetched) return fetched;
        }
        // Also reached for files that were kept, so progress ends at 1 even when nothing was
        // fetched.
        if (progress) progress(static_cast<double>(i + 1) / n);
    }
    return {};
}

}  // namespace HuggingFaceDownloader
