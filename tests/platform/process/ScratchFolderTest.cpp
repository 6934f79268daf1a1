#include "platform/process/ProcessRunner.h"
#include "platform/process/ScratchFolder.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <iterator>
#include <fstream>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// A helper process holding its own scratch folder under `root`, with one temporary file of ours.
class ScratchHolder {
public:
    ScratchHolder(const fs::path& root, const fs::path& ready)
        : m_thread([root, ready] { [[maybe_unused]] auto ended = ProcessRunner::run(PROCESS_HELPER, {"scratch", root.string(), ready.string()}); })
    {
        const auto until = std::chrono::steady_clock::now() + 30s;
        while (!(std::ifstream(ready) >> m_pid) && std::chrono::steady_clock::now() < until) std::this_thread::sleep_for(20ms);
    }
    ~ScratchHolder()
    {
        if (m_pid > 0) ::kill(m_pid, SIGKILL);
        m_thread.join();
    }
    int pid() const { return m_pid; }

private:
    int m_pid = 0;
    std::thread m_thread;
};

fs::path folderOf(const fs::path& root, int pid)
{
    for (const auto& entry : fs::directory_iterator(root))
        if (entry.path().filename().string().starts_with(std::to_string(pid) + "-")) return entry.path();
    return {};
}

class ScratchFolderTest : public testing::Test {
protected:
    void SetUp() override
    {
        std::string pattern = (fs::temp_directory_path() / "scratch-test-XXXXXX").string();
        m_base = ::mkdtemp(pattern.data());
        m_root = m_base / "root";
    }
    void TearDown() override { fs::remove_all(m_base); }
    fs::path m_base;
    fs::path m_root;
};

// Made private to the user, and refused where a link or another user's folder stands.
TEST_F(ScratchFolderTest, FolderIsOursAlone)
{
    const auto folder = ScratchFolder::ofThisProcess(m_root);
    ASSERT_TRUE(folder);
    EXPECT_EQ(folder->parent_path(), m_root);
    EXPECT_EQ(ScratchFolder::ofThisProcess(m_root), folder);
    for (const fs::path& made : {m_root, *folder}) {
        struct stat info {};
        ASSERT_EQ(::lstat(made.c_str(), &info), 0);
        EXPECT_EQ(info.st_mode & 0777, 0700u) << made;
        EXPECT_EQ(info.st_uid, ::geteuid());
    }
    EXPECT_EQ(ScratchFolder::defaultRoot(), fs::temp_directory_path() / ("parlanscribe-" + std::to_string(::geteuid())));

    fs::create_directory(m_base / "elsewhere");
    fs::create_directory_symlink(m_base / "elsewhere", m_base / "link");
    EXPECT_FALSE(ScratchFolder::ofThisProcess(m_base / "link"));
    if (::geteuid() == 0) {
        fs::create_directory(m_base / "theirs");
        ASSERT_EQ(::chown((m_base / "theirs").c_str(), 65534, 65534), 0);
        EXPECT_FALSE(ScratchFolder::ofThisProcess(m_base / "theirs"));
    }
}

// At start, what ended processes left is removed; files of running processes (this one included),
// other names, links and other users' files are left alone.
TEST_F(ScratchFolderTest, StaleFilesOfEndedProcessesAreRemoved)
{
    const auto own = ScratchFolder::ofThisProcess(m_root);
    ASSERT_TRUE(own);
    std::ofstream(*own / "parlanscribe-own.wav") << "RIFF";

    ScratchHolder running(m_root, m_base / "running.pid");
    ASSERT_GT(running.pid(), 0);
    fs::path killedFolder;
    fs::path lostFolder;
    {
        ScratchHolder killed(m_root, m_base / "killed.pid");
        ScratchHolder lost(m_root, m_base / "lost.pid");
        ASSERT_GT(killed.pid(), 0);
        ASSERT_GT(lost.pid(), 0);
        killedFolder = folderOf(m_root, killed.pid());
        lostFolder = folderOf(m_root, lost.pid());
    }  // both killed with SIGKILL: nothing of theirs was cleaned up
    // A child that ended without cleaning up and that no one has reaped yet: a zombie holds its
    // pid and start time, but it writes nothing more.
    const pid_t zombie = ::fork();
    ASSERT_GE(zombie, 0);
    if (zombie == 0) {
        const auto folder = ScratchFolder::ofThisProcess(m_root);
        if (folder) std::ofstream(*folder / "parlanscribe-zombie.wav") << "RIFF";
        ::_exit(folder ? 0 : 1);
    }
    const fs::path zombieFolder = [&] {
        for (const auto until = std::chrono::steady_clock::now() + 30s; std::chrono::steady_clock::now() < until;) {
            if (const fs::path folder = folderOf(m_root, zombie); !folder.empty() && fs::exists(folder / "parlanscribe-zombie.wav")) {
                siginfo_t ended {};
                ::waitid(P_PID, static_cast<id_t>(zombie), &ended, WEXITED | WNOWAIT);  // ended, not reaped
                return folder;
            }
            std::this_thread::sleep_for(10ms);
        }
        return fs::path();
    }();
    ASSERT_FALSE(zombieFolder.empty());
    ASSERT_TRUE(fs::exists(killedFolder / "parlanscribe-converted.wav"));
    // The killed process's folder also holds what is not ours to remove.
    std::ofstream(killedFolder / "notes.txt") << "someone else's";
    fs::create_symlink(m_base / "target.wav", killedFolder / "parlanscribe-link.wav");
    std::ofstream(m_base / "target.wav") << "RIFF";
    if (::geteuid() == 0) {
        std::ofstream(killedFolder / "parlanscribe-theirs.wav") << "RIFF";
        ASSERT_EQ(::chown((killedFolder / "parlanscribe-theirs.wav").c_str(), 65534, 65534), 0);
    }
    fs::create_directory(m_root / "not-a-process");
    std::ofstream(m_root / "not-a-process" / "parlanscribe-x.wav") << "RIFF";

    EXPECT_EQ(ScratchFolder::removeStale(m_root), 3u);
    EXPECT_FALSE(fs::exists(lostFolder));
    EXPECT_FALSE(fs::exists(zombieFolder));
    int status = 0;
    EXPECT_EQ(::waitpid(zombie, &status, 0), zombie);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_FALSE(fs::exists(killedFolder / "parlanscribe-converted.wav"));
    EXPECT_TRUE(fs::exists(killedFolder / "notes.txt"));
    EXPECT_TRUE(fs::is_symlink(killedFolder / "parlanscribe-link.wav"));
    EXPECT_TRUE(fs::exists(m_base / "target.wav"));
    if (::geteuid() == 0) {
        EXPECT_TRUE(fs::exists(killedFolder / "parlanscribe-theirs.wav"));
    }
    EXPECT_TRUE(fs::exists(folderOf(m_root, running.pid()) / "parlanscribe-converted.wav"));
    EXPECT_TRUE(fs::exists(*own / "parlanscribe-own.wav"));
    EXPECT_TRUE(fs::exists(m_root / "not-a-process" / "parlanscribe-x.wav"));
    EXPECT_EQ(ScratchFolder::removeStale(m_root), 0u);
    EXPECT_EQ(ScratchFolder::removeStale(m_base / "missing"), 0u);
}

// A process that ends normally takes its folder along when nothing is left in it; a file left
// behind keeps it there for removeStale().
TEST_F(ScratchFolderTest, EmptyFolderEndsWithItsProcess)
{
    for (const std::string content : {"empty", "file"}) {
        const fs::path root = m_base / content;
        const auto ended = ProcessRunner::run(PROCESS_HELPER, {"scratch-exit", root.string(), content});
        ASSERT_TRUE(ended) << ended.error().detail;
        ASSERT_TRUE(!ended->signalled && ended->status == 0) << content;
        ASSERT_TRUE(fs::is_directory(root)) << content;
        EXPECT_EQ(std::distance(fs::directory_iterator(root), fs::directory_iterator()), content == "file" ? 1 : 0) << content;
    }
}

// Sockets go to the runtime folder only when no one else can change what is in it; otherwise to
// the user's private folder under the temporary folder.
struct SocketFolderCase {
    const char* name;
    mode_t runtimeMode;  // 0: XDG_RUNTIME_DIR unset
    bool inRuntime;
};

class SocketFolderTest : public ScratchFolderTest, public testing::WithParamInterface<SocketFolderCase> {};

TEST_P(SocketFolderTest, LiesWhereOnlyTheUserCanChangeIt)
{
    const SocketFolderCase& c = GetParam();
    const char* saved = std::getenv("XDG_RUNTIME_DIR");
    const std::string savedValue = saved ? saved : "";
    fs::create_directory(m_root);
    ::chmod(m_root.c_str(), c.runtimeMode ? c.runtimeMode : 0700);
    if (c.runtimeMode) ::setenv("XDG_RUNTIME_DIR", m_root.c_str(), 1);
    else ::unsetenv("XDG_RUNTIME_DIR");
    const auto folder = ScratchFolder::socketFolder();
    if (saved) ::setenv("XDG_RUNTIME_DIR", savedValue.c_str(), 1);
    else ::unsetenv("XDG_RUNTIME_DIR");
    ASSERT_TRUE(folder);
    EXPECT_EQ(*folder, c.inRuntime ? m_root / "parlanscribe" : ScratchFolder::defaultRoot());
    struct stat info {};
    ASSERT_EQ(::lstat(folder->c_str(), &info), 0);
    EXPECT_TRUE(S_ISDIR(info.st_mode));
    EXPECT_EQ(info.st_mode & 0777, 0700u);
    EXPECT_EQ(info.st_uid, ::geteuid());
}

INSTANTIATE_TEST_SUITE_P(Cases, SocketFolderTest,
                         testing::Values(SocketFolderCase{"private_runtime_folder", 0700, true},
                                         SocketFolderCase{"runtime_folder_others_may_write", 0777, false},
                                         SocketFolderCase{"group_may_write", 0770, false},
                                         SocketFolderCase{"no_runtime_folder", 0, false}),
                         [](const testing::TestParamInfo<SocketFolderCase>& info) { return std::string(info.param.name); });

}  // namespace
