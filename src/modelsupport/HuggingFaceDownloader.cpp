#include "modelsupport/HuggingFaceDownloader.h"

#include "platform/net/FileDownloader.h"

#include <nlohmann/json.hpp>
#include <unicode/utf8.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <regex>
#include <set>
#include <thread>

#ifndef PARLANSCRIBE_HUB_BASE_URL
#define PARLANSCRIBE_HUB_BASE_URL "https://huggingface.co"
#endif

namespace fs = std::filesystem;

namespace HuggingFaceDownloader {

namespace {

constexpr int kAttempts = 3;
constexpr const char* kIndexName = "model.safetensors.index.json";
constexpr const char* kSingleWeights = "model.safetensors";

std::string trimmed(std::string_view text)
{
    const auto blank = [](char c) { return c == ' ' || (c >= '\t' && c <= '\r'); };
    while (!text.empty() && blank(text.front())) text.remove_prefix(1);
    while (!text.empty() && blank(text.back())) text.remove_suffix(1);
    return std::string(text);
}

fs::path userCacheFolder()
{
    if (const char* xdg = std::getenv("XDG_CACHE_HOME"); xdg && fs::path(xdg).is_absolute()) return xdg;
    const char* home = std::getenv("HOME");
    return fs::path(home ? home : "/") / ".cache";
}

bool isFile(const fs::path& path)
{
    std::error_code error;
    return fs::is_regular_file(path, error);
}

// The distinct shard names of a local index, sorted; empty when the index is missing or unusable.
std::vector<std::string> shardsFromIndex(const fs::path& indexPath)
{
    std::ifstream in(indexPath, std::ios::binary);
    if (!in) return {};
    const auto json = nlohmann::json::parse(in, nullptr, false);
    if (json.is_discarded() || !json.is_object()) return {};
    const auto map = json.find("weight_map");
    if (map == json.end() || !map->is_object()) return {};
    std::set<std::string> shards;
    for (const auto& [tensor, shard] : map->items()) {
        if (!shard.is_string()) return {};
        shards.insert(shard.get<std::string>());
    }
    return {shards.begin(), shards.end()};
}

bool namesWeights(const std::vector<std::string>& additionalFiles)
{
    return std::any_of(additionalFiles.begin(), additionalFiles.end(), [](const std::string& name) { return name.ends_with(".safetensors"); });
}

std::string describe(const ::DownloadError& error)
{
    if (error.kind == ::DownloadError::Kind::HttpStatus) return "HTTP " + std::to_string(error.httpStatus);
    return error.detail;
}

}  // namespace

std::string DownloadError::description() const
{
    switch (kind) {
    case Kind::failedToDownload: return "Failed to download: " + payload;
    case Kind::invalidRemoteFileName: return "Refusing to write unsafe remote file name: " + payload;
    case Kind::fileSystem: return "Cannot use the model cache folder: " + payload;
    }
    return payload;
}

std::string hubBaseUrl()
{
    const char* configured = std::getenv("PARLANSCRIBE_HUB_URL");
    std::string url = configured && *configured ? configured : PARLANSCRIBE_HUB_BASE_URL;
    while (url.ends_with('/')) url.pop_back();
    return url;
}

Result<fs::path, DownloadError> cacheDirectory(const std::string& modelId, const std::string& cacheDirName)
{
    fs::path base = userCacheFolder();
    for (const char* variable : {"QWEN3_CACHE_DIR", "QWEN3_ASR_CACHE_DIR"}) {
        const char* value = std::getenv(variable);
        if (value && !trimmed(value).empty()) {
            base = value;  // as given: the trimming only decides whether it is set
            break;
        }
    }
    const fs::path folder = base / cacheDirName / sanitizedFolderName(modelId);
    std::error_code error;
    fs::create_directories(folder, error);
    if (error || !fs::is_directory(folder))
        return unexpected(DownloadError{DownloadError::Kind::fileSystem, folder.string() + ": " + (error ? error.message() : "not a folder")});
    return folder;
}

std::string sanitizedFolderName(std::string_view modelId)
{
    std::string name;
    const auto* bytes = reinterpret_cast<const uint8_t*>(modelId.data());
    const auto length = static_cast<int32_t>(modelId.size());
    for (int32_t i = 0; i < length;) {
        UChar32 c;
        U8_NEXT(bytes, i, length, c);
        const bool kept = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' || c == '_' || c == '-';
        name.push_back(kept ? static_cast<char>(c) : '_');
    }
    const std::size_t begin = name.find_first_not_of("._");
    if (begin == std::string::npos) return "model";
    return name.substr(begin, name.find_last_not_of("._") - begin + 1);
}

bool weightsExist(const fs::path& folder, const std::vector<std::string>& additionalFiles)
{
    std::vector<std::string> required{"config.json"};
    required.insert(required.end(), additionalFiles.begin(), additionalFiles.end());
    if (!namesWeights(additionalFiles)) {
        const std::vector<std::string> shards = shardsFromIndex(folder / kIndexName);
        if (shards.empty()) required.emplace_back(kSingleWeights);
        else required.insert(required.end(), shards.begin(), shards.end());
    }
    return std::all_of(required.begin(), required.end(), [&](const std::string& name) {
        return validatedRemoteFileName(name) && isFile(folder / name);
    });
}

Result<std::string, DownloadError> validatedRemoteFileName(std::string_view name)
{
    static const std::regex allowed("^[A-Za-z0-9._-]+$");
    const std::string text(name);
    if (text.empty() || text.front() == '.' || text.find("..") != std::string::npos || !std::regex_match(text, allowed))
        return unexpected(DownloadError{DownloadError::Kind::invalidRemoteFileName, text});
    return text;
}

Result<fs::path, DownloadError> safeDestination(const fs::path& folder, const std::string& name)
{
    const fs::path destination = (folder / name).lexically_normal();
    std::string root = folder.lexically_normal().string();
    if (!root.ends_with('/')) root += '/';
    if (!destination.string().starts_with(root) || destination.string().size() == root.size())
        return unexpected(DownloadError{DownloadError::Kind::invalidRemoteFileName, name});
    return destination;
}

Result<void, DownloadError> downloadFile(const std::string& url, const fs::path& destination, const std::string& fileName,
                                         const std::function<void(std::int64_t, std::int64_t)>& progress)
{
    FileDownloader::Request request;
    request.url = url;
    request.destination = destination;
    request.onProgress = progress;
    request.progressStep = 64 * 1024;
    request.inactivityTimeout = std::chrono::seconds(30);

    for (int attempt = 1;; ++attempt) {
        auto downloaded = FileDownloader().download(request);
        if (downloaded) return {};
        const DownloadError error{DownloadError::Kind::failedToDownload, fileName + " (" + describe(downloaded.error()) + ")"};
        if (attempt == kAttempts) return unexpected(error);
        std::printf("[Download] Retry %d/%d for %s: %s\n", attempt, kAttempts, fileName.c_str(), error.description().c_str());
        std::fflush(stdout);
        std::this_thread::sleep_for(std::chrono::seconds(1 << (attempt - 1)));
    }
}

Result<void, DownloadError> downloadWeights(const std::string& modelId, const fs::path& folder, const std::vector<std::string>& additionalFiles,
                                            const ProgressHandler& progress)
{
    const std::string base = hubBaseUrl() + "/" + modelId + "/resolve/main";
    std::vector<std::string> files{"config.json"};
    files.insert(files.end(), additionalFiles.begin(), additionalFiles.end());

    if (!namesWeights(additionalFiles)) {
        const fs::path indexPath = folder / kIndexName;
        if (!isFile(indexPath)) {
            // One plain attempt: a repository without an index answers 404 and has one weights file.
            FileDownloader::Request request;
            request.url = base + "/" + kIndexName;
            request.destination = indexPath;
            (void)FileDownloader().download(request);
        }
        const std::vector<std::string> shards = shardsFromIndex(indexPath);
        if (shards.empty()) {
            std::error_code ignored;
            fs::remove(indexPath, ignored);
            files.emplace_back(kSingleWeights);
        } else {
            files.insert(files.end(), shards.begin(), shards.end());
        }
    }

    const double n = static_cast<double>(files.size());
    for (std::size_t i = 0; i < files.size(); ++i) {
        auto name = validatedRemoteFileName(files[i]);
        if (!name) return unexpected(std::move(name).error());
        auto destination = safeDestination(folder, *name);
        if (!destination) return unexpected(std::move(destination).error());
        if (!isFile(*destination)) {
            const auto perFile = [&](std::int64_t written, std::int64_t expected) {
                if (progress && expected >= 1) progress((static_cast<double>(written) / static_cast<double>(expected) + static_cast<double>(i)) / n);
            };
            if (auto fetched = downloadFile(base + "/" + *name, *destination, *name, perFile); !fetched) return fetched;
        }
        if (progress) progress(static_cast<double>(i + 1) / n);
    }
    return {};
}

}  // namespace HuggingFaceDownloader
