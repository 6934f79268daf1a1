/*
 * Runs real downloads from a local HTTP server into a fresh folder for each test, then checks both
 * the returned result and what is left on the disk; the SHA-256 code that verifies them is tested
 * first. The fixture supplies server, folder and destination, and the parameterized suites derive
 * from it to run one test body over a table of answers. A test sets the server's answer, builds a
 * request, downloads, and inspects the folder. The rule behind most checks is that a failed
 * download leaves the destination as it was and no temporary file of its own.
 */
#include "platform/crypto/Sha256.h"
#include "platform/net/FileDownloader.h"
#include "support/LocalHttpServer.h"

#include <gtest/gtest.h>

#include <sys/file.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>

namespace fs = std::filesystem;
using Kind = DownloadError::Kind;

namespace {

// Gives the same bytes on every run. The i / 7 term keeps them from repeating every 256 bytes, so
// a block that is lost, doubled or moved changes the content. Byte 7, for example, is (917 + 1) &
// 0xff = 150.
std::string pattern(std::size_t size)
{
    std::string data(size, '\0');
    for (std::size_t i = 0; i < size; ++i) data[i] = static_cast<char>((i * 131 + i / 7) & 0xff);
    return data;
}

// A file that cannot be opened reads as an empty string, so comparing with a non-empty text fails
// for a missing file as well.
std::string readFile(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

// Replaces any earlier content. The unnamed stream is closed at the end of the statement, so the
// bytes can be read back by the next one.
void writeFile(const fs::path& path, const std::string& data)
{
    std::ofstream(path, std::ios::binary) << data;
}

class DownloadFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        // mkdtemp() writes the folder's final name over the X's, so it needs an array it can
        // change and not a string literal.
        char name[] = "/tmp/filedownloader.XXXXXX";
        ASSERT_NE(::mkdtemp(name), nullptr);
        m_dir = name;
        m_destination = m_dir / "model.bin";
    }
    void TearDown() override { fs::remove_all(m_dir); }

    // Only the destination may remain in the folder: no temporary file survives.
    std::vector<std::string> folderEntries() const
    {
        // The order of a folder listing is not defined, which is why the tests compare it only
        // with no name or a single one.
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(m_dir)) names.push_back(entry.path().filename().string());
        return names;
    }

    // Holds only address and destination. Without a digest, a cancel flag or a progress callback,
    // each test adds just what it is about.
    FileDownloader::Request request(const std::string& path) const
    {
        FileDownloader::Request r;
        r.url = m_server.url(path);
        r.destination = m_destination;
        return r;
    }

    // GoogleTest builds a new fixture for each test, so answers and request counts do not carry
    // over from one to the next.
    LocalHttpServer m_server;
    fs::path m_dir;
    fs::path m_destination;
};

}  // namespace

TEST(Sha256Test, KnownDigestsAndStreamedFile)
{
    EXPECT_EQ(Sha256::ofData(""), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
    EXPECT_EQ(Sha256::ofData("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");

    // Feeding the text in two uneven pieces must give the digest of the whole.
    Sha256 pieces;
    pieces.update("a");
    pieces.update("bc");
    EXPECT_EQ(pieces.finishHex(), Sha256::ofData("abc"));

    // Larger than the 1 MiB read piece, so the file path crosses a piece boundary.
    const fs::path file = fs::temp_directory_path() / ("sha256test." + std::to_string(::getpid()));
    const std::string data = pattern((1 << 20) + 12345);
    writeFile(file, data);
    EXPECT_EQ(Sha256::ofFile(file), Sha256::ofData(data));
    fs::remove(file);
    // A file that is gone gives no digest at all, which differs from the digest of an empty file.
    EXPECT_EQ(Sha256::ofFile(file), std::nullopt);
}

// One way for the server to deliver the same body. PrintTo makes a failing test show the case's
// name in place of the raw bytes of the struct.
struct SuccessCase {
    const char* name;
    bool chunked;
    bool redirect;
    bool upperCaseDigest;
    friend void PrintTo(const SuccessCase& c, std::ostream* out) { *out << c.name; }
};

class DownloadSuccess : public DownloadFixture, public ::testing::WithParamInterface<SuccessCase> {};

TEST_P(DownloadSuccess, StoresTheWholeVerifiedBody)
{
    const SuccessCase c = GetParam();
    const std::string body = pattern(2 * (1 << 20) + (1 << 19));  // 2.5 MiB
    LocalHttpServer::Response response;
    response.body = body;
    response.chunked = c.chunked;
    m_server.setResponse("/files/model.bin", response);
    // The request goes to a second address that only points to the file, and the status checked
    // later is that of the final answer, 200 and not 302.
    if (c.redirect) {
        LocalHttpServer::Response moved;
        moved.status = 302;
        moved.redirectTo = "/files/model.bin";
        m_server.setResponse("/resolve/model.bin", moved);
    }
    // Both leftovers are there before the start: the old destination must be replaced, and the
    // stale piece must neither end up in the new file nor stay in the folder.
    writeFile(m_destination, "an older file that must be replaced");
    writeFile(FileDownloader::partPath(m_destination), "stale piece of an interrupted run");

    auto r = request(c.redirect ? "/resolve/model.bin" : "/files/model.bin");
    std::string digest = Sha256::ofData(body);
    if (c.upperCaseDigest)
        for (char& ch : digest) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    r.expectedSha256 = digest;
    std::vector<std::pair<std::int64_t, std::int64_t>> reports;
    r.onProgress = [&](std::int64_t received, std::int64_t total) { reports.emplace_back(received, total); };

    auto result = FileDownloader().download(r);
    ASSERT_TRUE(result) << result.error().detail;
    EXPECT_EQ(result->bytes, static_cast<std::int64_t>(body.size()));
    // The digest comes back in lower case even when the expected one was given in capitals.
    EXPECT_EQ(result->sha256, Sha256::ofData(body));
    EXPECT_EQ(result->httpStatus, 200);
    EXPECT_EQ(readFile(m_destination), body);
    EXPECT_EQ(folderEntries(), std::vector<std::string>{"model.bin"});

    // One report per MiB and one at the end: 1 MiB, 2 MiB, 2.5 MiB.
    const std::int64_t total = c.chunked ? -1 : static_cast<std::int64_t>(body.size());
    ASSERT_EQ(reports.size(), 3u);
    // A report comes with the piece of data that crosses the MiB mark, so it may lie somewhat past
    // it. Only the last one has an exact count.
    EXPECT_GE(reports[0].first, 1 << 20);
    EXPECT_LT(reports[0].first, 2 << 20);
    EXPECT_GE(reports[1].first, 2 << 20);
    EXPECT_EQ(reports[2], std::make_pair(static_cast<std::int64_t>(body.size()), total));
    for (const auto& report : reports) EXPECT_EQ(report.second, total);
}

// The last argument names each test after its case, so a failing one can be found and run by name.
INSTANTIATE_TEST_SUITE_P(Answers, DownloadSuccess,
    ::testing::Values(SuccessCase{"plain", false, false, false}, SuccessCase{"chunkedWithoutLength", true, false, false},
                      SuccessCase{"redirected", false, true, false}, SuccessCase{"upperCaseDigest", false, false, true}),
    [](const auto& info) { return std::string(info.param.name); });

// `status` is what the first address answers and `reportedStatus` what the error must carry. They
// differ for a redirect, where 302 leads to a 404, and the latter is 0 when the failure is not
// about an HTTP status.
struct FailureCase {
    const char* name;
    int status;
    std::string redirectTo;
    std::optional<std::size_t> closeAfterBytes;
    bool chunked;
    bool wrongDigest;
    Kind kind;
    long reportedStatus;
    friend void PrintTo(const FailureCase& c, std::ostream* out) { *out << c.name; }
};

class DownloadFailure : public DownloadFixture, public ::testing::WithParamInterface<FailureCase> {};

TEST_P(DownloadFailure, LeavesDestinationAloneAndNoTemporaryFile)
{
    const FailureCase c = GetParam();
    LocalHttpServer::Response response;
    response.status = c.status;
    // A good answer has 307,200 bytes, so the cases that close after 102,400 end well inside the
    // body.
    response.body = c.status == 200 ? pattern(300 * 1024) : "<html>Something went wrong</html>";
    response.contentType = c.status == 200 ? "application/octet-stream" : "text/html";
    response.redirectTo = c.redirectTo;
    response.closeAfterBytes = c.closeAfterBytes;
    response.chunked = c.chunked;
    m_server.setResponse("/model.bin", response);
    writeFile(m_destination, "the file we already had");

    auto r = request("/model.bin");
    // Apart from the digest case, the expected digest fits whatever body is sent, even the error
    // page. The checksum thus cannot hide a downloader that takes an error page for the file.
    r.expectedSha256 = c.wrongDigest ? Sha256::ofData("something else") : Sha256::ofData(response.body);
    auto result = FileDownloader().download(r);

    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().kind, c.kind) << logName(result.error().kind) << ": " << result.error().detail;
    EXPECT_EQ(result.error().httpStatus, c.reportedStatus);
    EXPECT_EQ(readFile(m_destination), "the file we already had");
    EXPECT_EQ(folderEntries(), std::vector<std::string>{"model.bin"});
}

INSTANTIATE_TEST_SUITE_P(Answers, DownloadFailure,
    ::testing::Values(
        FailureCase{"notFoundWithBody", 404, "", std::nullopt, false, false, Kind::HttpStatus, 404},
        FailureCase{"serverErrorWithBody", 500, "", std::nullopt, false, false, Kind::HttpStatus, 500},
        FailureCase{"redirectToMissingFile", 302, "/nowhere.bin", std::nullopt, false, false, Kind::HttpStatus, 404},
        FailureCase{"redirectToAnotherProtocol", 302, "file:///etc/passwd", std::nullopt, false, false, Kind::Network, 0},
        FailureCase{"truncatedBody", 200, "", 100 * 1024, false, false, Kind::Truncated, 0},
        FailureCase{"truncatedChunkedBody", 200, "", 100 * 1024, true, false, Kind::Truncated, 0},
        FailureCase{"wrongDigest", 200, "", std::nullopt, false, true, Kind::ChecksumMismatch, 0}),
    [](const auto& info) { return std::string(info.param.name); });

// The body comes as 64 pieces of 16 KiB with 5 ms for each, about a third of a second in all. The
// first report is due after 64 KiB, so the cancel falls early in the transfer.
TEST_F(DownloadFixture, CancelMidFileRemovesThePiece)
{
    LocalHttpServer::Response response;
    response.body = pattern(1 << 20);
    response.pieceSize = 16 * 1024;
    response.delayPerPiece = std::chrono::milliseconds(5);
    m_server.setResponse("/model.bin", response);

    std::atomic<bool> cancel{false};
    auto r = request("/model.bin");
    r.cancel = &cancel;
    r.progressStep = 64 * 1024;
    std::int64_t receivedAtCancel = 0;
    r.onProgress = [&](std::int64_t received, std::int64_t) {
        // Keeps only the first count. Any report that still arrives after the flag is set leaves
        // it alone.
        if (!cancel) receivedAtCancel = received;
        cancel = true;
    };
    auto result = FileDownloader().download(r);
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().kind, Kind::Cancelled);
    EXPECT_GT(receivedAtCancel, 0);
    EXPECT_LT(receivedAtCancel, 1 << 20);
    EXPECT_TRUE(folderEntries().empty());
}

TEST_F(DownloadFixture, CancelWhileTheServerStalls)
{
    // No byte arrives for far longer than the test waits: only the idle tick can see the flag.
    LocalHttpServer::Response response;
    response.body = pattern(1024);
    response.delayPerPiece = std::chrono::seconds(20);
    m_server.setResponse("/model.bin", response);

    std::atomic<bool> cancel{false};
    // The download blocks this thread, so another one has to raise the flag, 200 ms later, when
    // the transfer is expected to be waiting for data.
    std::thread canceller([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        cancel = true;
    });
    auto r = request("/model.bin");
    r.cancel = &cancel;
    auto result = FileDownloader().download(r);
    // Joined before the first ASSERT, which returns from the test on failure: destroying a thread
    // that is still joinable ends the whole process.
    canceller.join();
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().kind, Kind::Cancelled);
    EXPECT_TRUE(folderEntries().empty());
}

TEST_F(DownloadFixture, SilentServerTimesOut)
{
    LocalHttpServer::Response response;
    response.body = pattern(1024);
    response.delayPerPiece = std::chrono::seconds(20);
    m_server.setResponse("/model.bin", response);

    auto r = request("/model.bin");
    // One second is far below the server's 20, so the silence ends the transfer before any of the
    // body can.
    r.inactivityTimeout = std::chrono::seconds(1);
    auto result = FileDownloader().download(r);
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().kind, Kind::TimedOut) << result.error().detail;
    EXPECT_EQ(result.error().host, "127.0.0.1");
    EXPECT_TRUE(folderEntries().empty());
}

// The reason is said once ("Failed to connect to … : Couldn't connect to server", not the generic
// text in front of it again), and a failed connection is worth another attempt where a refusal is not.
TEST_F(DownloadFixture, ConnectionFailureIsSaidOnceAndWorthRetrying)
{
    auto r = request("/model.bin");
    r.url = "http://127.0.0.1:1/model.bin";  // nothing listens there
    auto result = FileDownloader().download(r);
    ASSERT_FALSE(result);
    const std::string& detail = result.error().detail;
    EXPECT_EQ(result.error().kind, Kind::CannotConnect) << detail;
    EXPECT_EQ(result.error().host, "127.0.0.1");
    EXPECT_NE(detail.find("127.0.0.1"), std::string::npos) << detail;
    const std::string generic = "Couldn't connect to server";
    const size_t first = detail.find(generic);
    // Passes when the generic phrase is missing or appears once, and fails only on a second
    // occurrence.
    EXPECT_TRUE(first == std::string::npos || detail.find(generic, first + 1) == std::string::npos) << detail;
    EXPECT_TRUE(isWorthRetrying(result.error()));

    // The first pair fixes the element type as long and bool, so the others can be written as
    // plain braces.
    for (const auto& [status, worth] : {std::pair{404L, false}, {403L, false}, {429L, true}, {503L, true}})
        EXPECT_EQ(isWorthRetrying(DownloadError{Kind::HttpStatus, status, "HTTP"}), worth) << status;
    // A certificate, a full disk or the file itself fail the same way a second later.
    for (Kind kind : {Kind::Certificate, Kind::ChecksumMismatch, Kind::Rejected, Kind::DiskFull, Kind::FileSystem, Kind::Cancelled})
        EXPECT_FALSE(isWorthRetrying(DownloadError{kind, 0, ""})) << logName(kind);
    // These causes lie in the network or the server's state and may be gone on the next attempt.
    for (Kind kind : {Kind::Network, Kind::HostNotFound, Kind::TimedOut, Kind::ConnectionLost, Kind::Truncated})
        EXPECT_TRUE(isWorthRetrying(DownloadError{kind, 0, ""})) << logName(kind);
}

TEST_F(DownloadFixture, FileSystemFailures)
{
    m_server.setBody("/model.bin", "data");

    // The destination's folder does not exist.
    auto r = request("/model.bin");
    // The folder is not created on the caller's behalf; the download fails instead.
    r.destination = m_dir / "missing" / "model.bin";
    auto result = FileDownloader().download(r);
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().kind, Kind::FileSystem);

    // Another download holds the temporary file: it is neither overwritten nor removed.
    const fs::path part = FileDownloader::partPath(m_destination);
    writeFile(part, "someone else's bytes");
    // flock() ties the lock to this opening of the file, so it also holds against another opening
    // in the same process. That lets a single test play both downloads.
    const int fd = ::open(part.c_str(), O_RDONLY);
    ASSERT_EQ(::flock(fd, LOCK_EX), 0);
    result = FileDownloader().download(request("/model.bin"));
    ::close(fd);
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().kind, Kind::FileSystem);
    EXPECT_EQ(readFile(part), "someone else's bytes");
    EXPECT_FALSE(fs::exists(m_destination));
    // Covers both attempts above: each fails on the local file before a request is sent.
    EXPECT_EQ(m_server.requestCount("/model.bin"), 0);
}

// A symbolic link planted under the temporary file's name must not lead the download to a file
// outside the folder, whether the transfer fails (truncating it) or succeeds (overwriting it).
class PlantedLink : public DownloadFixture, public ::testing::WithParamInterface<int> {};

// Runs once with an answer that succeeds and once with one that fails, as the temporary file is
// treated differently in each.
TEST_P(PlantedLink, IsRemovedNeverFollowed)
{
    const int status = GetParam();
    LocalHttpServer::Response response;
    response.status = status;
    response.body = "downloaded body";
    m_server.setResponse("/model.bin", response);
    // This file lies outside the fixture's folder, so TearDown does not remove it and the test
    // does so itself at the end. mkstemp() also opens it, but only the name is needed.
    char outsideName[] = "/tmp/filedownloader-victim.XXXXXX";
    const int victimFd = ::mkstemp(outsideName);
    ASSERT_GE(victimFd, 0);
    ::close(victimFd);
    const fs::path victim = outsideName;
    writeFile(victim, "a file outside the folder");
    fs::create_symlink(victim, FileDownloader::partPath(m_destination));

    auto result = FileDownloader().download(request("/model.bin"));
    EXPECT_EQ(static_cast<bool>(result), status == 200);
    EXPECT_EQ(readFile(victim), "a file outside the folder");
    // After a failure the folder is empty, so the link itself is gone too, while the file it
    // pointed to is unchanged.
    EXPECT_EQ(folderEntries(), status == 200 ? std::vector<std::string>{"model.bin"} : std::vector<std::string>{});
    if (status == 200) {
        EXPECT_EQ(readFile(m_destination), "downloaded body");
    }
    fs::remove(victim);
}

INSTANTIATE_TEST_SUITE_P(Answers, PlantedLink, ::testing::Values(200, 500));
