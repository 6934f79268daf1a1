/*
 * Runs a model downloader against an HTTP server on the local machine and checks what ends up on
 * disk, how often each file was asked for, and which progress and errors are reported. The parts
 * that need no server come first: folder names, file names and the choice of cache folder. The
 * remaining tests share a fixture that points the downloader at the server through an environment
 * variable and gives it an empty folder. Typically they register answers, start the download, then
 * compare folder entries and request counts, since a count reveals retries and needless fetches
 * that the files alone would hide.
 */
#include "SafetensorsWriter.h"
#include "modelsupport/HuggingFaceDownloader.h"
#include "platform/crypto/Sha256.h"
#include "support/LocalHttpServer.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <thread>

namespace fs = std::filesystem;
using namespace HuggingFaceDownloader;
// The downloader's own error, not the transfer's beneath it.
using HubError = HuggingFaceDownloader::DownloadError;

namespace {

// Sets or unsets an environment variable for its lifetime and restores it afterwards, even when an
// assertion ends the test early.
class ScopedEnv {
public:
    // Passing nullopt removes the variable for the scope. The name is kept as a pointer, so it has
    // to outlive the object; the tests pass literals.
    ScopedEnv(const char* name, std::optional<std::string> value) : m_name(name)
    {
        // Copied before setenv, which may invalidate the pointer getenv returned.
        if (const char* old = std::getenv(name)) m_old = old;
        if (value) ::setenv(name, value->c_str(), 1);
        else ::unsetenv(name);
    }
    ~ScopedEnv()
    {
        if (m_old) ::setenv(m_name, m_old->c_str(), 1);
        else ::unsetenv(m_name);
    }

private:
    const char* m_name;
    std::optional<std::string> m_old;
};

// A fresh folder that disappears with its contents when the test ends, early returns from ASSERT
// included.
class TempFolder {
public:
    TempFolder()
    {
        // mkdtemp writes the chosen name into this array, so it cannot be a literal.
        char pattern[] = "/tmp/hub-downloader-test.XXXXXX";
        m_path = ::mkdtemp(pattern);
    }
    ~TempFolder() { fs::remove_all(m_path); }
    const fs::path& path() const { return m_path; }

private:
    fs::path m_path;
};

std::string readAll(const fs::path& path)
{
    // A file that cannot be opened reads as an empty string, not as a failure.
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void writeFile(const fs::path& path, const std::string& content)
{
    // The temporary stream closes at the end of the statement, so the next reader finds the whole
    // content.
    std::ofstream(path, std::ios::binary) << content;
}

// The bytes of a small but real checkpoint holding one array of `floats` values.
std::string checkpoint(const std::string& tensor, std::size_t floats = 4)
{
    // Layout: the header length as 8 little-endian bytes, the header, then the data. For "w" with
    // four floats that is 8 + 88 + 16 = 112 bytes, the size one of the failure cases quotes.
    SafetensorsWriter writer;
    writer.addF32(tensor, {static_cast<std::int64_t>(floats)}, std::vector<float>(floats, 0.5f));
    const std::string header = writer.header();
    std::string bytes;
    for (int i = 0; i < 8; ++i) bytes.push_back(static_cast<char>((header.size() >> (8 * i)) & 0xFF));
    const std::vector<std::uint8_t> data = writer.data();
    return bytes + header + std::string(data.begin(), data.end());
}

// Stands in for a real file, served or already on disk. Its first 8 bytes, taken as a checkpoint's
// header length, give a number far beyond the page's size.
const char* const kErrorPage = "<!DOCTYPE html><html><body>Service unavailable, try again later</body></html>";

std::vector<std::string> entries(const fs::path& folder)
{
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
    // Directory order is unspecified, so the names are sorted before they are compared.
    std::sort(names.begin(), names.end());
    return names;
}

struct NameCase {
    std::string id;
    std::string folder;
};

class SanitizedFolderNameTest : public testing::TestWithParam<NameCase> {};

TEST_P(SanitizedFolderNameTest, KeepsOnlySafeCharacters)
{
    EXPECT_EQ(sanitizedFolderName(GetParam().id), GetParam().folder);
}

// The slash, the space and each non-ASCII scalar turn into an underscore, while dots and
// underscores vanish from the ends. So "../x" keeps just "x", a leading Ü leaves no trace, and the
// combining mark after U, being inside the name, survives as "_". Dashes at the ends stay. When
// nothing is left the name becomes "model".
INSTANTIATE_TEST_SUITE_P(Ids, SanitizedFolderNameTest,
                         testing::Values(NameCase{"mlx-community/Qwen3-TTS-12Hz-0.6B-CustomVoice-4bit", "mlx-community_Qwen3-TTS-12Hz-0.6B-CustomVoice-4bit"},
                                         NameCase{"../x", "x"}, NameCase{"...", "model"}, NameCase{"_/_", "model"},
                                         NameCase{"\xC3\x9Cmlaut/x", "mlaut_x"},          // Ü as one scalar
                                         NameCase{"U\xCC\x88mlaut/x", "U_mlaut_x"},       // U + combining mark: two scalars
                                         NameCase{"-a b-", "-a_b-"}));

TEST(RemoteFileNameTest, AcceptsPlainNamesAndRefusesEverythingElse)
{
    for (const char* good : {"model-00001-of-00002.safetensors", "config.json", "a_b.C-9"}) {
        auto name = validatedRemoteFileName(good);
        ASSERT_TRUE(name) << good;
        EXPECT_EQ(*name, good);
    }
    // Covers a leading dot, a double dot, both kinds of slash, a space, the empty name and a
    // non-ASCII letter. The message repeats these short names in full.
    for (const char* bad : {".gitattributes", "a..b", "dir/file.bin", "file name.bin", "", "../x", "x\\y", "caf\xC3\xA9"}) {
        auto name = validatedRemoteFileName(bad);
        ASSERT_FALSE(name) << bad;
        EXPECT_EQ(name.error().errorDescription(), std::string("Refusing to write unsafe remote file name: ") + bad);
    }
    EXPECT_EQ(*safeDestination("/cache/repo", "model.safetensors"), fs::path("/cache/repo/model.safetensors"));
    EXPECT_FALSE(safeDestination("/cache/repo", "../other/model.safetensors"));
    // "." would resolve to the folder itself, so it is no file destination.
    EXPECT_FALSE(safeDestination("/cache/repo", "."));
}

// One setting of the two cache variables; nullopt leaves a variable unset, which is distinct from
// setting it to blanks.
struct CacheCase {
    const char* name;
    std::optional<std::string> cacheDir;     // relative to the temporary folder unless blank
    std::optional<std::string> asrCacheDir;
    std::string expectedBase;                // relative to the temporary folder
};

class CacheDirectoryTest : public testing::TestWithParam<CacheCase> {};

TEST_P(CacheDirectoryTest, ChoosesTheBaseFolderByPrecedence)
{
    const CacheCase& c = GetParam();
    TempFolder temp;
    // Blank values go through untouched, because joining them to the temporary path would make
    // them non-blank and miss the case under test.
    const auto underTemp = [&](const std::optional<std::string>& v) -> std::optional<std::string> {
        if (!v) return std::nullopt;
        return v->find_first_not_of(" \t\n") == std::string::npos ? *v : (temp.path() / *v).string();
    };
    // Set in each case, so the fallback lands in the temporary folder and not in the real cache of
    // whoever runs the tests.
    ScopedEnv xdg("XDG_CACHE_HOME", (temp.path() / "xdg").string());
    ScopedEnv cache("QWEN3_CACHE_DIR", underTemp(c.cacheDir));
    ScopedEnv asr("QWEN3_ASR_CACHE_DIR", underTemp(c.asrCacheDir));

    auto folder = cacheDirectory("mlx-community/Some-Model", "qwen3-speech");
    ASSERT_TRUE(folder) << folder.error().errorDescription();
    EXPECT_EQ(*folder, temp.path() / c.expectedBase / "qwen3-speech" / "mlx-community_Some-Model");
    EXPECT_TRUE(fs::is_directory(*folder));
}

// Precedence is QWEN3_CACHE_DIR, then QWEN3_ASR_CACHE_DIR, then XDG_CACHE_HOME. A value of nothing
// but whitespace counts as unset, yet other values are not trimmed: "mine " keeps its trailing
// space as part of the folder name.
INSTANTIATE_TEST_SUITE_P(
    Variables, CacheDirectoryTest,
    testing::Values(CacheCase{"neither", std::nullopt, std::nullopt, "xdg"},
                    CacheCase{"blankCacheDir", std::string(" \n\t"), std::nullopt, "xdg"},
                    CacheCase{"trailingBlankKept", std::string("mine "), std::nullopt, "mine "},
                    CacheCase{"asrOnly", std::nullopt, std::string("asr"), "asr"},
                    CacheCase{"bothSetFirstWins", std::string("mine"), std::string("asr"), "mine"},
                    CacheCase{"blankFallsToAsr", std::string("  "), std::string("asr"), "asr"}),
    [](const testing::TestParamInfo<CacheCase>& info) { return std::string(info.param.name); });

TEST(CacheDirectoryTest, FolderThatCannotBeCreatedIsAnError)
{
    TempFolder temp;
    // A regular file where the base folder should be makes creation fail whatever the user's
    // permissions, so the test also holds for root.
    writeFile(temp.path() / "file", "x");
    ScopedEnv cache("QWEN3_CACHE_DIR", (temp.path() / "file").string());
    auto folder = cacheDirectory("a/b", "qwen3-speech");
    ASSERT_FALSE(folder);
    EXPECT_EQ(folder.error().kind, HubError::Kind::FileSystem);
}

// A model hub on 127.0.0.1 serving one repository.
class HubTest : public testing::Test {
protected:
    // Members initialise in declaration order, so m_server must stay declared ahead of m_hubUrl,
    // which needs its address.
    HubTest() : m_hubUrl("PARLANSCRIBE_HUB_URL", m_server.baseUrl() + "/") {}

    std::string path(const std::string& file) const { return "/org/repo/resolve/main/" + file; }
    void serve(const std::string& file, std::string body) { m_server.setBody(path(file), std::move(body)); }
    int requests(const std::string& file) const { return m_server.requestCount(path(file)); }

    // Progress values are appended, so a test that downloads twice sees both runs in m_progress.
    Result<void, HubError> download(const std::vector<std::string>& extras = {})
    {
        return downloadWeights("org/repo", m_folder.path(), extras, [this](double f) { m_progress.push_back(f); });
    }

    LocalHttpServer m_server;
    ScopedEnv m_hubUrl;
    TempFolder m_folder;
    std::vector<double> m_progress;
};

TEST_F(HubTest, FetchesEveryShardOfTheIndexAndCountsAsCompleteOnlyThen)
{
    serve("config.json", "{}");
    serve("vocab.json", "{\"a\": 1}");
    // Two tensors share the second shard, which still has to be fetched only once.
    serve("model.safetensors.index.json",
          R"({"metadata": {}, "weight_map": {"a": "model-00002-of-00002.safetensors", "b": "model-00001-of-00002.safetensors",
              "c": "model-00002-of-00002.safetensors"}})");
    serve("model-00001-of-00002.safetensors", checkpoint("b"));
    serve("model-00002-of-00002.safetensors", checkpoint("a"));
    EXPECT_FALSE(weightsExist(m_folder.path(), {"vocab.json"}));

    ASSERT_TRUE(download({"vocab.json"}));
    EXPECT_EQ(entries(m_folder.path()), (std::vector<std::string>{"config.json", "model-00001-of-00002.safetensors",
                                                                  "model-00002-of-00002.safetensors", "model.safetensors.index.json",
                                                                  "vocab.json"}));
    EXPECT_EQ(readAll(m_folder.path() / "model-00002-of-00002.safetensors"), checkpoint("a"));
    // With a usable index the single-file name is not even tried.
    EXPECT_EQ(requests("model.safetensors"), 0);
    EXPECT_EQ(m_progress.back(), 1.0);
    EXPECT_TRUE(weightsExist(m_folder.path(), {"vocab.json"}));

    // One shard missing, or a shard still arriving under its temporary name, is not a download.
    fs::rename(m_folder.path() / "model-00001-of-00002.safetensors", m_folder.path() / "model-00001-of-00002.safetensors.part");
    EXPECT_FALSE(weightsExist(m_folder.path(), {"vocab.json"}));
    // The next call fetches only what is missing.
    ASSERT_TRUE(download({"vocab.json"}));
    // Request counts add up over both calls: the renamed shard was fetched twice, while its intact
    // neighbour and the config stayed at one.
    EXPECT_EQ(requests("model-00001-of-00002.safetensors"), 2);
    EXPECT_EQ(requests("model-00002-of-00002.safetensors"), 1);
    EXPECT_EQ(requests("config.json"), 1);
    EXPECT_TRUE(weightsExist(m_folder.path(), {"vocab.json"}));
    // An absent extra makes the folder incomplete even though the weights are all there.
    EXPECT_FALSE(weightsExist(m_folder.path(), {"vocab.json", "merges.txt"}));
}

TEST_F(HubTest, WithoutAnIndexTheSingleWeightsFileIsFetched)
{
    serve("config.json", "{}");
    serve("model.safetensors", checkpoint("w"));
    ASSERT_TRUE(download());
    // One request and no more: a missing index is an ordinary answer that leads to the single
    // file, unlike missing weights, which are tried three times.
    EXPECT_EQ(requests("model.safetensors.index.json"), 1);
    EXPECT_EQ(entries(m_folder.path()), (std::vector<std::string>{"config.json", "model.safetensors"}));
    EXPECT_TRUE(weightsExist(m_folder.path()));
}

TEST_F(HubTest, AnUnusableLocalIndexIsDeleted)
{
    serve("config.json", "{}");
    serve("model.safetensors", checkpoint("w"));
    // Valid JSON that names no shard. The local copy keeps the hub from being asked for an index,
    // and once it is found useless it has to go, leaving the single weights file as the fallback.
    writeFile(m_folder.path() / "model.safetensors.index.json", R"({"weight_map": {}})");
    ASSERT_TRUE(download());
    EXPECT_EQ(requests("model.safetensors.index.json"), 0);
    EXPECT_EQ(entries(m_folder.path()), (std::vector<std::string>{"config.json", "model.safetensors"}));
}

TEST_F(HubTest, AnExtraWeightsFileReplacesTheIndex)
{
    serve("config.json", "{}");
    serve("custom.safetensors", checkpoint("w"));
    // A weights file named by the caller settles what to fetch, so neither the index nor the
    // default name is requested.
    ASSERT_TRUE(download({"custom.safetensors"}));
    EXPECT_EQ(requests("model.safetensors.index.json"), 0);
    EXPECT_EQ(requests("model.safetensors"), 0);
    EXPECT_TRUE(weightsExist(m_folder.path(), {"custom.safetensors"}));
}

TEST_F(HubTest, UnsafeNamesFromTheIndexAreRefusedBeforeAnythingIsWritten)
{
    serve("config.json", "{}");
    // One bad name among good ones refuses the whole index. The harmless shard must stay at zero
    // requests, which shows that the names are checked before the first shard is fetched.
    serve("model.safetensors.index.json", R"({"weight_map": {"a": "../escape.safetensors", "b": "model-1.safetensors"}})");
    serve("model-1.safetensors", "x");
    auto result = download();
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().errorDescription(), "Refusing to write unsafe remote file name: ../escape.safetensors");
    // "../escape.safetensors" would have landed here, one level above the download folder.
    EXPECT_FALSE(fs::exists(m_folder.path().parent_path() / "escape.safetensors"));
    EXPECT_EQ(requests("model-1.safetensors"), 0);

    auto extra = download({"dir/file.bin"});
    ASSERT_FALSE(extra);
    EXPECT_EQ(extra.error().kind, HubError::Kind::InvalidRemoteFileName);
}

TEST_F(HubTest, ProgressCountsFilesAndSplitsTheOneInFlight)
{
    const std::vector<std::string> extras{"a.txt", "b.txt", "c.txt", "d.txt"};  // with config and weights: six files
    writeFile(m_folder.path() / "config.json", "{}");  // present and plausible: never fetched again
    // Two pieces of 64 KiB with a pause between them, so that a progress report can fall exactly
    // halfway through the 128 KiB file.
    LocalHttpServer::Response slow;
    slow.body = std::string(128 * 1024, 'x');
    slow.pieceSize = 64 * 1024;
    slow.delayPerPiece = std::chrono::milliseconds(30);
    m_server.setResponse(path("a.txt"), slow);
    LocalHttpServer::Response unsized;  // no length: only the end of the file is reported
    unsized.body = std::string(100 * 1024, 'y');
    unsized.chunked = true;
    for (const char* file : {"b.txt", "c.txt", "d.txt"}) m_server.setResponse(path(file), unsized);
    serve("model.safetensors", checkpoint("w"));

    ASSERT_TRUE(download(extras));
    EXPECT_EQ(requests("config.json"), 0);
    // Fatal on purpose: the lines below index into the vector.
    ASSERT_GE(m_progress.size(), 4u);
    // The config already on disk counts as a finished file, hence 1/6 at the start. Half of
    // "a.txt" then gives (1 + 0.5) / 6, and the end of "b.txt", the third file, 3/6.
    EXPECT_DOUBLE_EQ(m_progress[0], 1.0 / 6);
    EXPECT_DOUBLE_EQ(m_progress[1], 1.5 / 6);  // halfway through the second file
    EXPECT_EQ(std::count(m_progress.begin(), m_progress.end(), 3.0 / 6), 1);  // "b.txt": its end only
    EXPECT_EQ(m_progress.back(), 1.0);
    // Progress must not step back when one file ends and the next begins.
    EXPECT_TRUE(std::is_sorted(m_progress.begin(), m_progress.end()));
}

// An index that names a file no folder may hold is refused before it is stored, so it cannot
// fail (or, with a name long enough to exhaust a recursive check, crash) every later call.
class UnsafeIndexTest : public HubTest, public testing::WithParamInterface<std::string> {};

TEST_P(UnsafeIndexTest, IsNeverStored)
{
    const std::string& name = GetParam();
    serve("config.json", "{}");
    serve("model.safetensors.index.json", R"({"weight_map": {"a": ")" + name + R"("}})");
    // The second call must behave just like the first, which it would not if the refused index had
    // been stored. Two requests in total also show that a refusal is not retried within a call.
    for (int call = 0; call < 2; ++call) {
        auto result = download();
        ASSERT_FALSE(result);
        EXPECT_EQ(result.error().kind, HubError::Kind::InvalidRemoteFileName);
        // A name of 30,000 characters must not be carried whole into the error; three bytes beyond
        // the limit are allowed.
        EXPECT_LE(result.error().payload.size(), kMaxRemoteFileName + 3);
        EXPECT_FALSE(fs::exists(m_folder.path() / "model.safetensors.index.json"));
        EXPECT_FALSE(weightsExist(m_folder.path()));
    }
    EXPECT_EQ(requests("model.safetensors.index.json"), 2);
}

// Two names that are too long and one that leaves the folder. Tests are labelled by index because
// googletest accepts only letters, digits and underscores in such labels.
INSTANTIATE_TEST_SUITE_P(Names, UnsafeIndexTest,
                         testing::Values(std::string(30000, 'a') + ".safetensors", std::string(256, 'a'), "../escape.safetensors"),
                         [](const testing::TestParamInfo<std::string>& info) { return "case" + std::to_string(info.index); });

TEST_F(HubTest, AnUnsafeIndexLeftByAnOlderVersionIsReplaced)
{
    // Here the bad index is already on disk. It must neither count as a download nor block a new
    // one: the hub's index takes its place and the shard it names is fetched.
    writeFile(m_folder.path() / "model.safetensors.index.json", R"({"weight_map": {"a": ")" + std::string(30000, 'a') + R"("}})");
    EXPECT_FALSE(weightsExist(m_folder.path()));
    serve("config.json", "{}");
    serve("model.safetensors.index.json", R"({"weight_map": {"a": "model-1.safetensors"}})");
    serve("model-1.safetensors", checkpoint("a"));
    ASSERT_TRUE(download());
    EXPECT_TRUE(weightsExist(m_folder.path()));
}

// A present file that cannot be what the hub holds (an error page stored by an older version, a
// cut-off shard) does not count and is fetched again.
TEST_F(HubTest, ImplausiblePresentFilesAreFetchedAgain)
{
    serve("config.json", "{}");
    serve("model.safetensors", checkpoint("w", 64));
    writeFile(m_folder.path() / "config.json", kErrorPage);
    // 200 bytes keep the header whole and cut into the 256 bytes of data, so the file is caught
    // only by comparing the tensor's offsets with the file's size.
    writeFile(m_folder.path() / "model.safetensors", checkpoint("w", 64).substr(0, 200));
    EXPECT_FALSE(weightsExist(m_folder.path()));
    ASSERT_TRUE(download());
    EXPECT_EQ(requests("config.json"), 1);
    EXPECT_EQ(requests("model.safetensors"), 1);
    // The full checkpoint has to replace the cut-off one, not be appended to it.
    EXPECT_EQ(readAll(m_folder.path() / "model.safetensors"), checkpoint("w", 64));
    EXPECT_TRUE(weightsExist(m_folder.path()));
}

TEST_F(HubTest, TheHubsSizeAndDigestAreChecked)
{
    serve("config.json", "{}");
    serve("model.safetensors", checkpoint("w"));
    // "Ġ" takes two bytes in UTF-8, so the announced size is 19 for 18 characters; a count of
    // characters would not match.
    const std::string merges = "#version: 0.2\nĠ t\n";
    LocalHttpServer::Response announced;
    announced.body = merges;
    // The digest is wrapped in quotes, as ETag values are, and these must be taken off before
    // comparing. The mismatching counterparts are among the failure cases below.
    announced.headers = {{"X-Linked-Size", std::to_string(merges.size())}, {"X-Linked-ETag", "\"" + Sha256::ofData(merges) + "\""}};
    m_server.setResponse(path("merges.txt"), announced);
    ASSERT_TRUE(download({"merges.txt"}));
    EXPECT_EQ(readAll(m_folder.path() / "merges.txt"), merges);
}

struct FailureCase {
    const char* name;
    LocalHttpServer::Response response;
    const char* description;
    // Found by googletest through the argument's type; without it a failing case would be printed
    // as raw bytes.
    friend void PrintTo(const FailureCase& c, std::ostream* out) { *out << c.name; }
};

// HubTest already derives from testing::Test, so only the parameter interface is added;
// TestWithParam would bring in a second Test base.
class HubFailureTest : public HubTest, public testing::WithParamInterface<FailureCase> {};

TEST_P(HubFailureTest, RetriesTwiceThenReportsAndLeavesNothingBehind)
{
    serve("config.json", "{}");
    m_server.setResponse(path("model.safetensors"), GetParam().response);

    testing::internal::CaptureStdout();
    auto result = download();
    // Capture ends before the first ASSERT, which could otherwise return from the test with stdout
    // still redirected.
    const std::string printed = testing::internal::GetCapturedStdout();

    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().errorDescription(), GetParam().description);
    // The first attempt plus two retries. A line is printed ahead of each retry and none after the
    // last failure, which is returned to the caller instead.
    EXPECT_EQ(requests("model.safetensors"), 3);
    EXPECT_EQ(printed, std::string("[Download] Retry 1/3 for model.safetensors: ") + GetParam().description + "\n"
                           + "[Download] Retry 2/3 for model.safetensors: " + GetParam().description + "\n");
    // The completed file stays; nothing of the failed one does.
    EXPECT_EQ(entries(m_folder.path()), std::vector<std::string>{"config.json"});
    EXPECT_FALSE(weightsExist(m_folder.path()));
}

// "truncated" declares 4096 bytes and closes after 1000, so the transfer itself notices.
// "cutOffWithoutLength" is chunked and ends normally, which leaves the checkpoint's own offsets as
// the only sign of the loss. The last two serve an intact checkpoint of 112 bytes, so only the
// size or digest in the hub's headers can expose the mismatch.
INSTANTIATE_TEST_SUITE_P(
    Answers, HubFailureTest,
    testing::Values(FailureCase{"notFound", [] { LocalHttpServer::Response r; r.status = 404; r.body = "gone"; return r; }(),
                                "Failed to download: model.safetensors (HTTP 404)"},
                    FailureCase{"truncated", [] { LocalHttpServer::Response r; r.body = std::string(4096, 'z'); r.closeAfterBytes = 1000; return r; }(),
                                "Failed to download: model.safetensors (Connection closed after 1000 bytes)"},
                    // Answers with status 200 that cannot be the file.
                    FailureCase{"errorPage", [] { LocalHttpServer::Response r; r.body = kErrorPage; r.contentType = "text/html"; return r; }(),
                                "Failed to download: model.safetensors (a web page)"},
                    FailureCase{"pageAsData", [] { LocalHttpServer::Response r; r.body = kErrorPage; return r; }(),
                                "Failed to download: model.safetensors (not a checkpoint (Cannot read weights: model.safetensors.part: "
                                "header length past the end of the file))"},
                    FailureCase{"cutOffWithoutLength", [] { LocalHttpServer::Response r; r.body = checkpoint("w", 64).substr(0, 200); r.chunked = true; return r; }(),
                                "Failed to download: model.safetensors (not a checkpoint (Cannot read weights: model.safetensors.part: "
                                "w: data offsets past the end of the file))"},
                    FailureCase{"sizeDiffersFromTheHubs", [] { LocalHttpServer::Response r; r.body = checkpoint("w"); r.headers = {{"X-Linked-Size", "999"}}; return r; }(),
                                "Failed to download: model.safetensors (112 bytes where the hub announced 999)"},
                    FailureCase{"digestDiffersFromTheHubs",
                                [] { LocalHttpServer::Response r; r.body = checkpoint("w"); r.headers = {{"X-Linked-ETag", "\"" + Sha256::ofData("other") + "\""}}; return r; }(),
                                "Failed to download: model.safetensors (SHA-256 differs from the hub's)"}),
    [](const testing::TestParamInfo<FailureCase>& info) { return std::string(info.param.name); });

// An answer that decides at which moment the flag finds the downloader.
struct CancelCase {
    const char* name;
    LocalHttpServer::Response response;
    friend void PrintTo(const CancelCase& c, std::ostream* out) { *out << c.name; }
};

class HubCancelTest : public HubTest, public testing::WithParamInterface<CancelCase> {};

// Raising the flag once the weights are asked for ends the download without another attempt and
// without any of that file left behind, whether the transfer is under way or the downloader is
// pausing before its retry.
TEST_P(HubCancelTest, StopsWithoutRetryAndLeavesNothingOfTheFile)
{
    serve("config.json", "{}");
    m_server.setResponse(path("model.safetensors"), GetParam().response);
    std::atomic<bool> cancel{false};
    // Waits until the server has counted the request, so the flag cannot be raised before the
    // weights are asked for.
    std::thread canceller([&] {
        while (requests("model.safetensors") < 1) std::this_thread::sleep_for(std::chrono::milliseconds(10));
        cancel = true;
    });
    testing::internal::CaptureStdout();
    auto result = downloadWeights("org/repo", m_folder.path(), {}, {}, &cancel);
    testing::internal::GetCapturedStdout();
    // Joined before any ASSERT can return: destroying a running std::thread terminates the
    // program, and the thread refers to locals of this test.
    canceller.join();

    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().kind, HubError::Kind::Cancelled);
    EXPECT_EQ(result.error().errorDescription(), "Download cancelled: model.safetensors");
    // A second request would mean that the downloader had gone on to a retry despite the flag.
    EXPECT_EQ(requests("model.safetensors"), 1);
    EXPECT_EQ(entries(m_folder.path()), std::vector<std::string>{"config.json"});
}

INSTANTIATE_TEST_SUITE_P(
    Moments, HubCancelTest,
    testing::Values(CancelCase{"duringTheTransfer",
                               [] {
                                   // About 40 s to send in full.
                                   LocalHttpServer::Response r;
                                   // 2^18 floats are 1 MiB, or 256 pieces of 4096 bytes; at 150 ms
                                   // each the transfer is still running when the flag goes up. The
                                   // 404 case fails at once instead, so there the flag meets the
                                   // pause before the retry.
                                   r.body = checkpoint("w", 1 << 18);
                                   r.pieceSize = 4096;
                                   r.delayPerPiece = std::chrono::milliseconds(150);
                                   return r;
                               }()},
                    CancelCase{"beforeTheRetry", [] { LocalHttpServer::Response r; r.status = 404; r.body = "gone"; return r; }()}),
    [](const testing::TestParamInfo<CancelCase>& info) { return std::string(info.param.name); });

}  // namespace
