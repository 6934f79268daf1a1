#include "base/FileDescriptor.h"
#include "platform/process/LineSplitter.h"
#include "platform/process/ProcessRunner.h"
#include "support/ProcessAlive.h"
#include "support/StallingShare.h"

#include <QCoreApplication>
#include <QProcess>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

const std::filesystem::path kShell = "/bin/sh";
namespace fs = std::filesystem;

// Polls until `done` holds or a generous limit passes; the caller asserts on `done` itself.
template <typename F>
void waitFor(F done, std::chrono::seconds limit = 30s)
{
    const auto until = Clock::now() + limit;
    while (!done() && Clock::now() < until) std::this_thread::sleep_for(20ms);
}

std::vector<int> numbersIn(const std::string& text)
{
    std::vector<int> numbers;
    std::istringstream stream(text);
    for (int number; stream >> number;) numbers.push_back(number);
    return numbers;
}

// A new folder under the temporary folder, removed with what it holds.
class ScopedFolder {
public:
    ScopedFolder()
    {
        std::string pattern = (fs::temp_directory_path() / "process-test-XXXXXX").string();
        m_path = ::mkdtemp(pattern.data());
    }
    ~ScopedFolder() { fs::remove_all(m_path); }
    const fs::path& path() const { return m_path; }

private:
    fs::path m_path;
};

fs::path writeScript(const fs::path& file, const std::string& body)
{
    std::ofstream(file) << "#!/bin/sh\n" << body << "\n";
    fs::permissions(file, fs::perms::owner_all);
    return file;
}

struct Collected {
    Result<ProcessOutput, ProcessError> result;
    std::vector<std::string> lines;
};

Collected runShell(const std::string& script, ProcessRunner::Options options = {}, std::vector<std::string> extra = {})
{
    std::vector<std::string> lines;
    if (!options.onStdoutLine) options.onStdoutLine = [&lines](std::string_view line) { lines.emplace_back(line); };
    std::vector<std::string> arguments{"-c", script, "sh"};
    arguments.insert(arguments.end(), extra.begin(), extra.end());
    auto result = ProcessRunner::run(kShell, arguments, options);
    return {std::move(result), std::move(lines)};
}

// --- line cutting ---

struct SplitCase {
    const char* name;
    std::vector<std::string> chunks;
    std::vector<std::string> lines;
    std::string pending;
    std::size_t maxLine = std::string::npos;
};

class LineSplitterTest : public testing::TestWithParam<SplitCase> {};

TEST_P(LineSplitterTest, CutsOnBytes)
{
    LineSplitter splitter(GetParam().maxLine);
    std::vector<std::string> lines;
    for (const auto& chunk : GetParam().chunks)
        for (auto& line : splitter.push(chunk)) lines.push_back(std::move(line));
    EXPECT_EQ(lines, GetParam().lines);
    EXPECT_EQ(splitter.pending(), GetParam().pending);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, LineSplitterTest,
    testing::Values(
        SplitCase{"LastLineWithoutEnd", {"one\ntwo"}, {"one"}, "two"},
        SplitCase{"TwoLineFeeds", {"\n\n"}, {"", ""}, ""},
        SplitCase{"CarriageReturnLineFeed", {"a\r\nb\r\n"}, {"a", "b"}, ""},
        SplitCase{"CarriageReturnLineFeedAcrossChunks", {"a\r", "\nb\r", "c\n"}, {"a", "b", "c"}, ""},
        SplitCase{"BareCarriageReturnAndOtherEnds", {"a\rb\vc\fd\n"}, {"a", "b", "c", "d"}, ""},
        // "é" is C3 A9: its halves arrive in different reads and still make one line.
        SplitCase{"MultiByteCharacterAcrossChunks", {"\xC3", "\xA9tat\n"}, {"\xC3\xA9tat"}, ""},
        SplitCase{"InvalidBytesKept", {"\xFF\xFEok\n"}, {"\xFF\xFEok"}, ""},
        SplitCase{"NextLineAndSeparators", {"a\xC2\x85" "b\xE2\x80\xA8" "c\xE2\x80\xA9"}, {"a", "b", "c"}, ""},
        SplitCase{"SeparatorAcrossChunks", {"a\xE2", "\x80", "\xA8" "b\n"}, {"a", "b"}, ""},
        SplitCase{"LookalikesAreNoEnds", {"\xC2\xA9\xE2\x80\x99x\n"}, {"\xC2\xA9\xE2\x80\x99x"}, ""},
        // An over-long line keeps its head; what it holds back stays small however long it grows.
        SplitCase{"OverlongLinesAreCut", {"abcdef\nxy", "zzzzzzzz", "zzz\xE2\x80", "\xA8" "ok\n"}, {"abcd", "xyzz", "ok"}, "", 4},
        SplitCase{"OverlongPendingLineStaysSmall", {"0123456789", "0123456789"}, {}, "012389", 4}),
    [](const auto& info) { return std::string(info.param.name); });

// --- running ---

TEST(ProcessRunnerTest, CollectsBothStreamsAndHandsOutCompleteLines)
{
    auto [result, lines] = runShell("printf 'first\\nsecond'; printf 'oops\\n' >&2");
    ASSERT_TRUE(result);
    EXPECT_EQ(result->standardOutput, "first\nsecond");
    EXPECT_EQ(result->standardError, "oops\n");
    EXPECT_EQ(result->status, 0);
    EXPECT_FALSE(result->signalled);
    EXPECT_EQ(lines, std::vector<std::string>{"first"});
}

TEST(ProcessRunnerTest, NonZeroStatusAndSignalAreResultsNotErrors)
{
    auto exited = runShell("exit 3").result;
    ASSERT_TRUE(exited);
    EXPECT_EQ(exited->status, 3);
    auto killed = runShell("kill -KILL $$").result;
    ASSERT_TRUE(killed);
    EXPECT_TRUE(killed->signalled);
    EXPECT_EQ(killed->status, SIGKILL);
}

TEST(ProcessRunnerTest, MissingExecutableFailsToLaunchWithoutCallbacks)
{
    int calls = 0;
    ProcessRunner::Options options;
    options.onStdoutLine = [&calls](std::string_view) { ++calls; };
    auto result = ProcessRunner::run("/nonexistent/tool", {}, options);
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().kind, ProcessError::Kind::LaunchFailed);
    EXPECT_EQ(result.error().errorCode, ENOENT);
    EXPECT_EQ(calls, 0);
    // A relative name is never looked up on PATH.
    auto relative = ProcessRunner::run("sh", {"-c", "true"});
    ASSERT_FALSE(relative);
}

// Arguments reach the child byte for byte: no shell ever parses them.
TEST(ProcessRunnerTest, ArgumentsArePassedVerbatim)
{
    const std::vector<std::string> hostile{"-n", "--help", "a b", "it's \"quoted\"", "$(touch pwned)", "; rm -rf x", "*", "\xFF\xFE bytes",
                                           "line\nbreak"};
    auto [result, lines] = runShell("for a in \"$@\"; do printf '%s\\0' \"$a\"; done", {}, hostile);
    ASSERT_TRUE(result);
    std::vector<std::string> received;
    std::string& out = result->standardOutput;
    for (std::size_t start = 0, end; (end = out.find('\0', start)) != std::string::npos; start = end + 1)
        received.push_back(out.substr(start, end - start));
    EXPECT_EQ(received, hostile);
}

TEST(ProcessRunnerTest, StandardInputIsTheNullDevice)
{
    // `cat` would wait forever on an inherited terminal or pipe.
    auto result = runShell("cat; echo done").result;
    ASSERT_TRUE(result);
    EXPECT_EQ(result->standardOutput, "done\n");
}

// A text given as input reaches the child whole, and output sent to a file lands there and is not
// kept; the input never has a name on disk.
TEST(ProcessRunnerTest, GivenInputAndOutputFile)
{
    const fs::path folder = fs::temp_directory_path() / ("runner-io-" + std::to_string(::getpid()));
    fs::create_directories(folder);
    const fs::path target = folder / "out";
    const int file = ::open(target.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    ASSERT_GE(file, 0);
    const std::string text = "first line\nзвук\n" + std::string(300000, 'x');
    ProcessRunner::Options options;
    options.standardInput = text;
    options.standardOutputFile = file;
    std::vector<std::string> lines;
    options.onStdoutLine = [&](std::string_view line) { lines.emplace_back(line); };
    auto result = ProcessRunner::run(kShell, {"-c", "cat; ls -l /proc/self/fd/0 >&2"}, options);
    ::close(file);
    ASSERT_TRUE(result);
    EXPECT_EQ(result->status, 0);
    EXPECT_TRUE(result->standardOutput.empty());
    EXPECT_TRUE(lines.empty());
    EXPECT_NE(result->standardError.find("memfd:"), std::string::npos) << result->standardError;
    std::ifstream written(target, std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(written), {}), text);
    fs::remove_all(folder);
}

// The child gets its standard streams and, when given one, the caller's file as descriptor 3, open
// read-only; nothing else of ours, not even a descriptor opened without O_CLOEXEC.
TEST(ProcessRunnerTest, ChildGetsNoOtherDescriptorOfOurs)
{
    ScopedFolder folder;
    const fs::path file = folder.path() / "checked";
    std::ofstream(file) << "checked content";
    const FileDescriptor leaked(::open(file.c_str(), O_RDONLY));
    const FileDescriptor readOnly(::open(file.c_str(), O_RDONLY | O_CLOEXEC));
    const FileDescriptor writable(::open(file.c_str(), O_RDWR | O_CLOEXEC));
    ASSERT_TRUE(leaked && readOnly && writable);
    struct Case {
        const char* name;
        int passedFile;
        std::vector<int> descriptors;  // empty: the run is refused
        bool readsTheFile;
    };
    for (const auto& [name, passedFile, descriptors, readsTheFile] :
         std::vector<Case>{{"nothing passed", -1, {0, 1, 2}, false},
                           {"read-only file passed", readOnly.get(), {0, 1, 2, 3}, true},
                           {"writable file refused", writable.get(), {}, false}}) {
        SCOPED_TRACE(name);
        ProcessRunner::Options options;
        options.passedFile = passedFile;
        // ls lists the waiting shell's descriptors, which are what it was started with.
        auto result = ProcessRunner::run(kShell, {"-c", "ls /proc/$$/fd; cat <&3 >&2; echo x >&3 && echo written >&2"}, options);
        if (descriptors.empty()) {
            ASSERT_FALSE(result);
            EXPECT_EQ(result.error().kind, ProcessError::Kind::LaunchFailed);
            continue;
        }
        ASSERT_TRUE(result) << result.error().detail;
        std::vector<int> open = numbersIn(result->standardOutput);
        std::sort(open.begin(), open.end());
        EXPECT_EQ(open, descriptors);
        EXPECT_EQ(result->standardError.find("checked content") != std::string::npos, readsTheFile) << result->standardError;
        EXPECT_EQ(result->standardError.find("written"), std::string::npos);
    }
    std::ifstream unchanged(file);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(unchanged), {}), "checked content");
}

// A file the program holds open on a share that stopped answering (as it holds its lock in the data
// folder) reaches no child: the child's exec would close it, a close that waits on the share for
// good. Children are forked from the table of open files the spawner took at the start.
TEST(ProcessRunnerTest, ChildGetsNoFileOpenedAfterTheSpawnerStarted)
{
    if (!StallingShare::available()) GTEST_SKIP() << "needs root and /dev/fuse to mount a test file system";
    static int argc = 1;
    static char name[] = "ProcessRunnerTest";
    static char* argv[] = {name, nullptr};
    const QCoreApplication application(argc, argv);
    ScopedFolder folder;
    const fs::path mounted = folder.path() / "share";
    const fs::path backing = folder.path() / "backing";
    ASSERT_TRUE(fs::create_directory(mounted) && fs::create_directory(backing));
    std::ofstream(backing / "parlanscribe.lock") << "held";
    StallingShare share(QString::fromStdString(mounted.string()), QString::fromStdString(backing.string()));
    ASSERT_TRUE(share.mounted());

    QProcess holder;
    holder.start(QStringLiteral(PROCESS_HELPER), {"beside", QString::fromStdString((mounted / "parlanscribe.lock").string()), "/bin/true"});
    const auto line = [&holder] {
        const auto until = Clock::now() + 60s;
        while (!holder.canReadLine() && Clock::now() < until) holder.waitForReadyRead(100);
        return holder.readLine().trimmed().toStdString();
    };
    ASSERT_EQ(line(), "opened");
    ASSERT_TRUE(share.stall(StallingShare::Calls::All));
    holder.write("go\n");
    ASSERT_TRUE(holder.waitForBytesWritten(60000));
    EXPECT_EQ(line(), "ran 0");
    ASSERT_TRUE(share.answer());
    EXPECT_TRUE(holder.waitForFinished(60000));
}

TEST(ProcessRunnerTest, NonUtf8OutputSplitAcrossReadsReachesItsLine)
{
    auto [result, lines] = runShell("printf 'caf\\303'; sleep 0.2; printf '\\251 \\377\\n'");
    ASSERT_TRUE(result);
    EXPECT_EQ(lines, std::vector<std::string>{"caf\xC3\xA9 \xFF"});
    EXPECT_EQ(result->standardOutput, "caf\xC3\xA9 \xFF\n");
}

TEST(ProcessRunnerTest, LargeOutputOnBothStreamsDoesNotBlock)
{
    ProcessRunner::Options options;
    options.outputLimit = 1 << 20;
    auto result = runShell("head -c 300000 /dev/zero >&2; head -c 500000 /dev/zero; head -c 300000 /dev/zero >&2", options).result;
    ASSERT_TRUE(result);
    EXPECT_EQ(result->standardOutput.size(), 500000u);
    EXPECT_EQ(result->standardError.size(), 600000u);
}

// Only the last part of each stream is kept, and an over-long line reaches the callback cut, so a
// child that writes without end costs a bounded amount of memory.
TEST(ProcessRunnerTest, OutputIsKeptToItsLastPart)
{
    constexpr std::size_t kWritten = 20'000'000;
    auto [result, lines] = runShell("head -c 20000000 /dev/zero; printf '\\nlast line\\n'; head -c 20000000 /dev/zero >&2; echo 'the error' >&2");
    ASSERT_TRUE(result);
    const ProcessRunner::Options defaults;
    EXPECT_LE(result->standardOutput.size(), defaults.outputLimit);
    EXPECT_EQ(result->standardOutput.size() + result->droppedOutput, kWritten + 11);
    EXPECT_TRUE(result->standardOutput.ends_with(std::string(100, '\0') + "\nlast line\n"));
    EXPECT_LE(result->standardError.size(), defaults.outputLimit);
    EXPECT_EQ(result->standardError.size() + result->droppedError, kWritten + 10);
    EXPECT_TRUE(result->standardError.ends_with(std::string(100, '\0') + "the error\n"));
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].size(), defaults.outputLimit);
    EXPECT_EQ(lines[1], "last line");

    // An ffmpeg stand-in that never stops writing either stream, cancelled after a flood of lines.
    ScopedFolder folder;
    const fs::path ffmpeg = writeScript(folder.path() / "ffmpeg", "yes 'frame=1 fps=0.0 size=N/A' >&2 &\nexec yes out_time_us=1000000");
    std::atomic<bool> cancel{false};
    std::size_t seen = 0;
    ProcessRunner::Options options;
    options.cancel = &cancel;
    options.onStdoutLine = [&](std::string_view) {
        if (++seen == 2'000'000) cancel = true;
    };
    auto endless = ProcessRunner::run(ffmpeg, {"-i", "input.mkv"}, options);
    ASSERT_FALSE(endless);
    ASSERT_EQ(endless.error().kind, ProcessError::Kind::Cancelled);
    const ProcessOutput& kept = endless.error().output;
    EXPECT_LE(kept.standardOutput.size(), options.outputLimit);
    EXPECT_GE(kept.droppedOutput, 2'000'000u * 20 - options.outputLimit);
    EXPECT_LE(kept.standardError.size(), options.outputLimit);
}

// What the child started goes with it: a cancel reaches its whole process group, also when the
// child ends at once and leaves the rest behind, or when everything ignores SIGTERM.
struct FamilyCase {
    const char* name;
    std::string script;  // prints "<child pid> <grandchild pid>"
};

class ProcessFamilyTest : public testing::TestWithParam<FamilyCase> {};

TEST_P(ProcessFamilyTest, CancelEndsTheChildAndWhatItStarted)
{
    std::vector<int> pids;
    std::atomic<bool> cancel{false};
    ProcessRunner::Options options;
    options.cancel = &cancel;
    options.gracePeriod = 300ms;
    options.onStdoutLine = [&](std::string_view line) {
        pids = numbersIn(std::string(line));
        cancel = true;
    };
    auto result = runShell(GetParam().script, options).result;
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().kind, ProcessError::Kind::Cancelled);
    ASSERT_EQ(pids.size(), 2u);
    waitFor([&] { return !isRunning(pids[0]) && !isRunning(pids[1]); });
    EXPECT_FALSE(isRunning(pids[0])) << "child " << pids[0];
    EXPECT_FALSE(isRunning(pids[1])) << "grandchild " << pids[1];
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ProcessFamilyTest,
    testing::Values(
        // A wrapper that waits for the tool it started.
        FamilyCase{"WrapperWaits", "sleep 300 & echo $$ $!; wait"},
        // Both ignore SIGTERM: SIGKILL after the grace period.
        FamilyCase{"AllIgnoreTerminate", "trap '' TERM; sleep 300 & echo $$ $!; wait"},
        // The child dies at the SIGTERM; the grandchild shrugs it off.
        FamilyCase{"GrandchildIgnoresTerminate", "sh -c \"trap '' TERM; exec sleep 300\" & echo $$ $!; wait"}),
    [](const auto& info) { return std::string(info.param.name); });

// A child that outlives its deadline is ended, with what it started, and the run says why.
TEST(ProcessRunnerTest, ChildPastItsDeadlineIsEnded)
{
    std::vector<int> pids;
    ProcessRunner::Options options;
    options.deadline = 500ms;
    options.gracePeriod = 300ms;
    options.onStdoutLine = [&](std::string_view line) { pids = numbersIn(std::string(line)); };
    auto result = runShell("trap '' TERM; sleep 300 & echo $$ $!; wait", options).result;
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().kind, ProcessError::Kind::TimedOut);
    EXPECT_EQ(result.error().detail, "did not finish within 500 ms");
    EXPECT_EQ(result.error().output.standardOutput, std::to_string(pids.at(0)) + " " + std::to_string(pids.at(1)) + "\n");
    waitFor([&] { return !isRunning(pids[0]) && !isRunning(pids[1]); });
    EXPECT_FALSE(isRunning(pids[0]));
    EXPECT_FALSE(isRunning(pids[1]));

    // One that finishes in time is not touched.
    options.deadline = 60s;
    auto quick = runShell("echo done", options).result;
    ASSERT_TRUE(quick);
    EXPECT_EQ(quick->standardOutput, "done\n");
}

// The child dies with the program that started it, even when that program is killed outright.
TEST(ProcessRunnerTest, ChildDiesWithAKilledParent)
{
    ScopedFolder folder;
    const fs::path pids = folder.path() / "pids";
    const fs::path child = writeScript(folder.path() / "child", "echo $PPID $$ > '" + pids.string() + ".part'; mv '" + pids.string() +
                                                                    ".part' '" + pids.string() + "'; exec sleep 300");
    std::thread parent([&] { [[maybe_unused]] auto ended = ProcessRunner::run(PROCESS_HELPER, {"run", child.string()}); });
    std::vector<int> started;
    waitFor([&] {
        std::ifstream file(pids);
        std::stringstream text;
        text << file.rdbuf();
        started = numbersIn(text.str());
        return started.size() == 2;
    });
    ASSERT_EQ(started.size(), 2u);
    ASSERT_TRUE(isRunning(started[1]));
    ASSERT_EQ(::kill(started[0], SIGKILL), 0);
    parent.join();
    waitFor([&] { return !isRunning(started[1]); });
    EXPECT_FALSE(isRunning(started[1])) << "child " << started[1];
}

TEST(ProcessRunnerTest, LogExcerptIsTheLastWholeLines)
{
    EXPECT_EQ(ProcessRunner::logExcerpt("short\n", 100), "short\n");
    const std::string lines = std::string(300, 'a') + "\nsecond line\nthird line\n";
    EXPECT_EQ(ProcessRunner::logExcerpt(lines, 40), "…second line\nthird line\n");
    // A cut inside a character moves on to its end; no line starts early enough to cut at.
    const std::string cyrillic = "\xD0\xB6\xD0\xB6\xD0\xB6\xD0\xB6";  // four two-byte characters
    EXPECT_EQ(ProcessRunner::logExcerpt(cyrillic, 5), "…\xD0\xB6\xD0\xB6");
}

// A child that ignores SIGTERM is killed once the grace period is over.
TEST(ProcessRunnerTest, CancelKillsAChildThatIgnoresTerminate)
{
    std::atomic<bool> cancel{false};
    std::atomic<int> pid{0};
    ProcessRunner::Options options;
    options.cancel = &cancel;
    options.gracePeriod = 300ms;
    options.onStdoutLine = [&](std::string_view line) {
        pid = std::stoi(std::string(line));
        cancel = true;
    };
    const auto started = Clock::now();
    auto result = runShell("trap '' TERM; echo $$; exec sleep 30", options).result;
    const auto elapsed = Clock::now() - started;
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().kind, ProcessError::Kind::Cancelled);
    EXPECT_LT(elapsed, 10s);
    ASSERT_GT(pid.load(), 0);
    // Reaped: the pid no longer names our child.
    EXPECT_EQ(::kill(pid, 0), -1);
}

TEST(ProcessRunnerTest, CancelFromAnotherThreadTerminatesTheChild)
{
    std::atomic<bool> cancel{false};
    ProcessRunner::Options options;
    options.cancel = &cancel;
    std::thread canceller([&cancel] {
        std::this_thread::sleep_for(200ms);
        cancel = true;
    });
    const auto started = Clock::now();
    auto result = runShell("exec sleep 30", options).result;
    canceller.join();
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().kind, ProcessError::Kind::Cancelled);
    EXPECT_LT(Clock::now() - started, 10s);
}

TEST(ProcessRunnerTest, AlreadyCancelledRunEndsAtOnce)
{
    std::atomic<bool> cancel{true};
    ProcessRunner::Options options;
    options.cancel = &cancel;
    const auto started = Clock::now();
    auto result = runShell("exec sleep 30", options).result;
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().kind, ProcessError::Kind::Cancelled);
    EXPECT_LT(Clock::now() - started, 10s);
}

// The child exits on its own; a grandchild keeps the pipes open. The run doesn't wait for the
// grandchild beyond the grace period, and a cancel that comes after the child has exited still
// ends the run as cancelled (the exited child is never signalled).
TEST(ProcessRunnerTest, ChildThatExitsBeforeTheSignal)
{
    ProcessRunner::Options options;
    options.gracePeriod = 300ms;
    auto started = Clock::now();
    auto finished = runShell("sleep 5 & echo started", options).result;
    ASSERT_TRUE(finished);
    EXPECT_EQ(finished->standardOutput, "started\n");
    EXPECT_LT(Clock::now() - started, 4s);

    std::atomic<bool> cancel{false};
    options.cancel = &cancel;
    options.gracePeriod = 5000ms;
    options.onStdoutLine = [&cancel](std::string_view) {
        std::this_thread::sleep_for(200ms);  // the child has exited by now
        cancel = true;
    };
    started = Clock::now();
    auto cancelled = runShell("sleep 5 & echo started", options).result;
    ASSERT_FALSE(cancelled);
    EXPECT_EQ(cancelled.error().kind, ProcessError::Kind::Cancelled);
    EXPECT_LT(Clock::now() - started, 4s);
}

TEST(ProcessRunnerTest, InheritedIgnoredTerminateIsReset)
{
    // This thread ignoring SIGTERM must not make the child immune to cancelling.
    struct sigaction ignore{};
    struct sigaction previous{};
    ignore.sa_handler = SIG_IGN;
    sigaction(SIGTERM, &ignore, &previous);
    std::atomic<bool> cancel{false};
    ProcessRunner::Options options;
    options.cancel = &cancel;
    options.gracePeriod = 20s;
    options.onStdoutLine = [&cancel](std::string_view) { cancel = true; };
    const auto started = Clock::now();
    auto result = runShell("echo go; exec sleep 30", options).result;
    sigaction(SIGTERM, &previous, nullptr);
    ASSERT_FALSE(result);
    EXPECT_LT(Clock::now() - started, 10s);
}

}  // namespace

namespace {

// With SIGCHLD ignored the kernel reaps the child itself: the run still ends, with its output, and
// a cancel never signals whatever process gets the pid next.
TEST(ProcessRunnerTest, ChildReapedBySomeoneElse)
{
    struct sigaction ignore{};
    struct sigaction previous{};
    ignore.sa_handler = SIG_IGN;
    sigaction(SIGCHLD, &ignore, &previous);
    const auto started = Clock::now();
    auto result = runShell("echo hi").result;
    std::atomic<bool> cancel{false};
    ProcessRunner::Options options;
    options.cancel = &cancel;
    options.onStdoutLine = [&cancel](std::string_view) { cancel = true; };
    auto cancelled = runShell("echo go; exec sleep 30", options).result;
    sigaction(SIGCHLD, &previous, nullptr);
    ASSERT_TRUE(result);
    EXPECT_EQ(result->standardOutput, "hi\n");
    ASSERT_FALSE(cancelled);
    EXPECT_EQ(cancelled.error().kind, ProcessError::Kind::Cancelled);
    EXPECT_LT(Clock::now() - started, 10s);
}

}  // namespace
