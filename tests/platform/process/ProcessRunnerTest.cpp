#include "platform/process/LineSplitter.h"
#include "platform/process/ProcessRunner.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

const std::filesystem::path kShell = "/bin/sh";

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
};

class LineSplitterTest : public testing::TestWithParam<SplitCase> {};

TEST_P(LineSplitterTest, CutsOnBytes)
{
    LineSplitter splitter;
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
        SplitCase{"LookalikesAreNoEnds", {"\xC2\xA9\xE2\x80\x99x\n"}, {"\xC2\xA9\xE2\x80\x99x"}, ""}),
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

TEST(ProcessRunnerTest, NonUtf8OutputSplitAcrossReadsReachesItsLine)
{
    auto [result, lines] = runShell("printf 'caf\\303'; sleep 0.2; printf '\\251 \\377\\n'");
    ASSERT_TRUE(result);
    EXPECT_EQ(lines, std::vector<std::string>{"caf\xC3\xA9 \xFF"});
    EXPECT_EQ(result->standardOutput, "caf\xC3\xA9 \xFF\n");
}

TEST(ProcessRunnerTest, LargeOutputOnBothStreamsDoesNotBlock)
{
    auto result = runShell("head -c 300000 /dev/zero >&2; head -c 500000 /dev/zero; head -c 300000 /dev/zero >&2").result;
    ASSERT_TRUE(result);
    EXPECT_EQ(result->standardOutput.size(), 500000u);
    EXPECT_EQ(result->standardError.size(), 600000u);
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
