#include <fs/config_dir.h>
#include <fs/replace_file.h>
#include <fs/temp_dir.h>
#include <fs/write_file.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <pwd.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;
#endif

namespace {

namespace fs = std::filesystem;

#ifdef _WIN32
TEST(ConfigDir, RoamingApplicationDataOfTheUser)
{
    const wchar_t* roaming = _wgetenv(L"APPDATA");
    ASSERT_NE(roaming, nullptr);
    EXPECT_EQ(platform::fs::config_dir("com", "zel", "tintwell"), fs::path(roaming) / "zel" / "tintwell" / "config");
}
#else
TEST(ConfigDir, XdgWhenAbsoluteElseHome)
{
    struct Case {
        const char* xdg;   // nullptr: unset
        const char* home;  // nullptr: unset
        std::optional<fs::path> expected;
    };
    const Case cases[] = {
        {"/x/config", "/home/u", fs::path("/x/config/tintwell")},
        {"relative/config", "/home/u", fs::path("/home/u/.config/tintwell")},
        {"", "/home/u", fs::path("/home/u/.config/tintwell")},
        {nullptr, "/home/u", fs::path("/home/u/.config/tintwell")},
        {"/x/config", nullptr, fs::path("/x/config/tintwell")},
        {nullptr, nullptr, std::nullopt},
        {nullptr, "", std::nullopt},
        {"relative", "relative-home", std::nullopt},
    };
    const auto set = [](const char* name, const char* value) {
        if (value)
            ::setenv(name, value, 1);
        else
            ::unsetenv(name);
    };
    const std::string old_xdg = std::getenv("XDG_CONFIG_HOME") ? std::getenv("XDG_CONFIG_HOME") : "";
    const std::string old_home = std::getenv("HOME") ? std::getenv("HOME") : "";
    for (const auto& c : cases) {
        set("XDG_CONFIG_HOME", c.xdg);
        set("HOME", c.home);
        EXPECT_EQ(platform::fs::config_dir("com", "zel", "tintwell"), c.expected)
            << (c.xdg ? c.xdg : "(unset)") << " / " << (c.home ? c.home : "(unset)");
    }
    set("XDG_CONFIG_HOME", old_xdg.empty() ? nullptr : old_xdg.c_str());
    set("HOME", old_home.empty() ? nullptr : old_home.c_str());
}
#endif

class ReplaceFile : public ::testing::Test {
protected:
    void SetUp() override
    {
        auto created = platform::fs::TempDir::create("tintwell-fs-");
        ASSERT_TRUE(created) << created.error().message;
        temp_.emplace(std::move(created).value());
        dir_ = temp_->path();
    }

    static std::string read(const fs::path& path)
    {
        std::ifstream file(path, std::ios::binary);
        return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
    }
    std::size_t entries() const
    {
        return std::size_t(std::distance(fs::directory_iterator(dir_), fs::directory_iterator()));
    }

#ifndef _WIN32
    static unsigned mode(const fs::path& path) { struct stat info { };
        return ::stat(path.c_str(), &info) == 0 ? info.st_mode & 07777 : 0;
    }
#endif

    std::optional<platform::fs::TempDir> temp_;
    fs::path dir_;
};

TEST_F(ReplaceFile, CreatesThenReplacesLeavingNoTemporaryFiles)
{
    const fs::path path = dir_ / "state.json";
    ASSERT_TRUE(platform::fs::replace_file(path, std::string("first\0binary", 12)).ok());
    EXPECT_EQ(read(path), std::string("first\0binary", 12));
    ASSERT_TRUE(platform::fs::replace_file(path, "").ok());
    EXPECT_EQ(read(path), "");
    EXPECT_EQ(entries(), 1u);

#ifndef _WIN32
    EXPECT_EQ(mode(path), 0600u);
#endif
}

TEST_F(ReplaceFile, FailureLeavesTheDestinationAndNoLeftovers)
{
    EXPECT_FALSE(platform::fs::replace_file(dir_ / "missing" / "state.json", "x").ok());
    EXPECT_FALSE(fs::exists(dir_ / "missing"));

    // The destination is a directory: the rename fails after the temporary file was written.
    fs::create_directory(dir_ / "state.json");
    EXPECT_FALSE(platform::fs::replace_file(dir_ / "state.json", "x").ok());
    EXPECT_TRUE(fs::is_directory(dir_ / "state.json"));
    EXPECT_EQ(entries(), 1u);
}

using OpenForWriting = ReplaceFile;

// A name outside every ANSI code page: Windows must get it whole, not narrowed to question marks.
TEST_F(OpenForWriting, CreatesThenTruncatesAFileNamedInAnyScript)
{
    const fs::path path = dir_ / fs::path(u8"José 日本 ž.bin");
    for (const std::string& contents : {std::string("first\0binary", 12), std::string("x")}) {
        std::FILE* file = platform::fs::open_for_writing(path);
        ASSERT_NE(file, nullptr) << std::strerror(errno);
        EXPECT_EQ(std::fwrite(contents.data(), 1, contents.size(), file), contents.size());
        EXPECT_EQ(std::fclose(file), 0);
        EXPECT_EQ(read(path), contents);
    }
    ASSERT_EQ(entries(), 1u);
    EXPECT_EQ(fs::directory_iterator(dir_)->path().filename(), path.filename());

    errno = 0;
    EXPECT_EQ(platform::fs::open_for_writing(dir_ / "missing" / "x.bin"), nullptr);
    EXPECT_EQ(errno, ENOENT);
}

#ifndef _WIN32
// The executable's replacement: a copy of another file, its mode kept (0755 when new), links followed.
TEST_F(ReplaceFile, CopyOfAFileKeepsTheModeAndFollowsLinks)
{
    const fs::path source = dir_ / "build";
    std::ofstream(source, std::ios::binary) << std::string("\x7f"
                                                           "ELF\0new",
                                                           8);
    const auto perms = fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec | fs::perms::others_read |
                       fs::perms::others_exec;

    const fs::path fresh = dir_ / "fresh";
    ASSERT_TRUE(platform::fs::replace_file_from(fresh, source, perms).ok());
    EXPECT_EQ(read(fresh), std::string("\x7f"
                                       "ELF\0new",
                                       8));
    EXPECT_EQ(mode(fresh), 0755u);

    const fs::path kept = dir_ / "kept";
    std::ofstream(kept) << "old";
    ::chmod(kept.c_str(), 0700);
    ASSERT_TRUE(platform::fs::replace_file_from(kept, source, perms).ok());
    EXPECT_EQ(read(kept).size(), 8u);
    EXPECT_EQ(mode(kept), 0700u);

    fs::create_directory(dir_ / "opt");
    std::ofstream(dir_ / "opt" / "tintwell") << "old";
    fs::create_symlink("opt/tintwell", dir_ / "link");
    ASSERT_TRUE(platform::fs::replace_file_from(dir_ / "link", source, perms).ok());
    EXPECT_TRUE(fs::is_symlink(dir_ / "link"));
    EXPECT_EQ(read(dir_ / "opt" / "tintwell").size(), 8u);

    const std::size_t before = entries();
    const auto missing = platform::fs::replace_file_from(kept, dir_ / "absent", perms);
    ASSERT_FALSE(missing.ok());
    EXPECT_EQ(missing.error().message.rfind("cannot copy " + (dir_ / "absent").string() + " to ", 0), 0u)
        << missing.error().message;
    EXPECT_EQ(read(kept).size(), 8u);
    EXPECT_EQ(entries(), before);
}
#endif

TEST(TempDir, RemovedWithItsContentsByItsLastOwner)
{
    fs::path path;
    {
        auto created = platform::fs::TempDir::create("tintwell-fs-");
        ASSERT_TRUE(created) << created.error().message;
        platform::fs::TempDir moved = std::move(created).value();
        path = moved.path();
        std::ofstream(path / "file") << "x";
        EXPECT_EQ(path.filename().string().rfind("tintwell-fs-", 0), 0u);
        EXPECT_TRUE(fs::exists(path / "file"));
    }
    EXPECT_FALSE(fs::exists(path));
}

#ifdef _WIN32
// Another live process, running the holder program: it holds what it made while this side keeps its
// standard input open.
class Holder {
public:
    explicit Holder(const std::vector<std::string>& args)
    {
        SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
        HANDLE in_read = nullptr, out_write = nullptr;
        if (!CreatePipe(&in_read, &stdin_, &inherit, 0)) return;
        if (!CreatePipe(&stdout_, &out_write, &inherit, 0)) return;
        SetHandleInformation(stdin_, HANDLE_FLAG_INHERIT, 0);
        SetHandleInformation(stdout_, HANDLE_FLAG_INHERIT, 0);
        std::wstring command = L"\"" + fs::path(FS_HOLDER).wstring() + L"\"";
        for (const auto& arg : args) command += L" \"" + fs::path(arg).wstring() + L"\"";
        STARTUPINFOW startup{};
        startup.cb = sizeof startup;
        startup.dwFlags = STARTF_USESTDHANDLES;
        startup.hStdInput = in_read;
        startup.hStdOutput = out_write;
        startup.hStdError = GetStdHandle(STD_ERROR_HANDLE);
        PROCESS_INFORMATION started{};
        if (CreateProcessW(nullptr, command.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup, &started)) {
            CloseHandle(started.hThread);
            process_ = started.hProcess;
        }
        CloseHandle(in_read);
        CloseHandle(out_write);
    }
    ~Holder()
    {
        kill();
        release();
        if (stdout_) CloseHandle(stdout_);
    }
    // Ends it at once, as a crash or a forced end would: it cleans nothing up.
    void kill()
    {
        if (!process_) return;
        TerminateProcess(process_, 9);
        WaitForSingleObject(process_, INFINITE);
        CloseHandle(process_);
        process_ = nullptr;
    }
    // The first line the holder prints.
    std::string line()
    {
        std::string out;
        char c;
        DWORD n = 0;
        while (stdout_ && ReadFile(stdout_, &c, 1, &n, nullptr) && n == 1 && c != '\n')
            if (c != '\r') out += c;
        return out;
    }
    void release()
    {
        if (stdin_) CloseHandle(stdin_);
        stdin_ = nullptr;
    }

private:
    HANDLE process_ = nullptr, stdin_ = nullptr, stdout_ = nullptr;
};

}  // namespace

// What an ended process left is removed at once; what a live one holds (another process or this one)
// stays; plain files and other names are never touched.
TEST_F(ReplaceFile, TemporaryDirectoriesOfEndedProcessesGoAtOnceHeldOnesStay)
{
    const fs::path tmp = dir_ / "tmp";
    fs::create_directories(tmp);
    ::setenv("TMPDIR", tmp.c_str(), 1);
    // Also when an assertion ends the test early: later tests need the usual temporary folder.
    struct RestoreTmpdir {
        ~RestoreTmpdir() { ::unsetenv("TMPDIR"); }
    } restore;

    const std::string prefix = "tintwell-fs-sweep-";
    std::optional<Holder> other(std::in_place, std::vector<std::string>{"dir", prefix});
    const fs::path theirs = other->line();
    ASSERT_TRUE(fs::equivalent(theirs.parent_path(), tmp)) << theirs;
    auto mine = platform::fs::TempDir::create(prefix);
    ASSERT_TRUE(mine) << mine.error().message;
    // As a killed process leaves it: made, filled, no longer held.
    const fs::path abandoned = tmp / (prefix + "Ab4nd0");
    fs::create_directories(abandoned / "sub");
    std::ofstream(abandoned / "sub" / "tintwell-windows-x86_64.zip") << "partial";
    std::ofstream(tmp / (prefix + "F1le00")) << "a file, not a folder";
    fs::create_directories(tmp / (prefix + "TooLong1"));
    fs::create_directories(tmp / "other-AbC123");
    const std::vector<fs::path> kept = {theirs, mine->path(), tmp / (prefix + "F1le00"), tmp / (prefix + "TooLong1"),
                                        tmp / "other-AbC123"};

    EXPECT_EQ(platform::fs::TempDir::remove_abandoned(prefix), std::vector<fs::path>{abandoned});
    for (const auto& path : kept) EXPECT_TRUE(fs::exists(path)) << path;
    EXPECT_FALSE(fs::exists(abandoned));

    // Once the other process has ended (here: killed, so it removed nothing), its folder goes too.
    other->kill();
    const auto removed = platform::fs::TempDir::remove_abandoned(prefix);
    ASSERT_EQ(removed.size(), 1u);
    EXPECT_TRUE(fs::equivalent(removed[0].parent_path(), theirs.parent_path()));
    EXPECT_EQ(removed[0].filename(), theirs.filename());
    EXPECT_FALSE(fs::exists(theirs));
    EXPECT_TRUE(fs::exists(mine->path()));
}

TEST_F(ReplaceFile, TemporariesOfEndedReplacementsGoAtOnceAHeldOneStays)
{
    const fs::path target = dir_ / "tintwell.exe";
    std::ofstream(target) << "old";
    // Another process is halfway through a replacement: its temporary is open and shares no deletion.
    const fs::path held = dir_ / ".tintwell.exe.H3ld00";
    Holder other({"hold", held.string()});
    ASSERT_EQ(other.line(), "held");
    const fs::path abandoned = dir_ / ".tintwell.exe.Ab4nd0";
    std::ofstream(abandoned) << "partial";
    const std::vector<fs::path> kept = {held, dir_ / ".tintwell.exe.TooLong", dir_ / ".other.AbC123"};
    for (std::size_t i = 1; i < kept.size(); ++i) std::ofstream(kept[i]) << "x";

    EXPECT_EQ(platform::fs::remove_abandoned_temporaries(target), std::vector<fs::path>{abandoned});
    for (const auto& path : kept) EXPECT_TRUE(fs::exists(path)) << path;

    // A replacement of its own clears what ended replacements left, and leaves no temporary of its own.
    other.kill();
    ASSERT_TRUE(platform::fs::replace_file(target, "new build").ok());
    EXPECT_EQ(read(target), "new build");
    EXPECT_FALSE(fs::exists(held));
    EXPECT_TRUE(platform::fs::remove_abandoned_temporaries(target).empty());
}
#else
// Another live process, running the holder program: it holds what it made while this side keeps its
// standard input open.
class Holder {
public:
    explicit Holder(std::vector<std::string> args)
    {
        int in[2], out[2];
        if (::pipe(in) != 0 || ::pipe(out) != 0) return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, in[0], 0);
        posix_spawn_file_actions_adddup2(&actions, out[1], 1);
        posix_spawn_file_actions_addclose(&actions, in[1]);
        posix_spawn_file_actions_addclose(&actions, out[0]);
        args.insert(args.begin(), FS_HOLDER);
        std::vector<char*> argv;
        for (auto& arg : args) argv.push_back(arg.data());
        argv.push_back(nullptr);
        if (::posix_spawn(&pid_, FS_HOLDER, &actions, nullptr, argv.data(), environ) != 0) pid_ = -1;
        posix_spawn_file_actions_destroy(&actions);
        ::close(in[0]);
        ::close(out[1]);
        stdin_ = in[1];
        stdout_ = out[0];
    }
    ~Holder()
    {
        kill();
        release();
        if (stdout_ >= 0) ::close(stdout_);
    }
    // Ends it at once, as a crash or kill -9 would: it cleans nothing up.
    void kill()
    {
        if (pid_ <= 0) return;
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
        pid_ = -1;
    }
    // The first line the holder prints (bounded in time).
    std::string line()
    {
        std::string out;
        for (auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
             std::chrono::steady_clock::now() < deadline;) {
            pollfd ready{stdout_, POLLIN, 0};
            if (::poll(&ready, 1, 100) <= 0) continue;
            char c;
            if (::read(stdout_, &c, 1) != 1 || c == '\n') break;
            out += c;
        }
        return out;
    }
    void release()
    {
        if (stdin_ >= 0) ::close(stdin_);
        stdin_ = -1;
    }
    // The exit status once it ended.
    int wait()
    {
        int status = -1;
        if (pid_ > 0 && ::waitpid(pid_, &status, 0) == pid_) pid_ = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

private:
    pid_t pid_ = -1;
    int stdin_ = -1, stdout_ = -1;
};

// A user other than this one, to own what the sweep must leave alone (only root can make such files).
std::optional<std::pair<uid_t, gid_t>> other_user()
{
    const passwd* nobody = ::getpwnam("nobody");
    if (::geteuid() != 0 || !nobody) return std::nullopt;
    return std::pair{nobody->pw_uid, nobody->pw_gid};
}

}  // namespace

// What a killed process left is removed at once, however fresh; what a live one holds (another process
// or this one) stays; links, plain files, other names and other users' folders are never touched.
TEST_F(ReplaceFile, TemporaryDirectoriesOfEndedProcessesGoAtOnceHeldOnesStay)
{
    const fs::path tmp = dir_ / "tmp", outside = dir_ / "outside";
    fs::create_directories(tmp);
    fs::create_directories(outside);
    std::ofstream(outside / "keep") << "not ours";
    const char* previous = std::getenv("TMPDIR");
    const std::string restore = previous ? previous : "";
    ::setenv("TMPDIR", tmp.c_str(), 1);

    const std::string prefix = "tintwell-fs-sweep-";
    std::optional<Holder> other(std::in_place, std::vector<std::string>{"dir", prefix});
    const fs::path theirs = other->line();
    ASSERT_EQ(theirs.parent_path(), tmp);
    auto mine = platform::fs::TempDir::create(prefix);
    ASSERT_TRUE(mine) << mine.error().message;
    // As a killed process leaves it: made, filled, no longer held.
    std::string pattern = (tmp / (prefix + "XXXXXX")).string();
    ASSERT_TRUE(::mkdtemp(pattern.data()));
    const fs::path abandoned = pattern;
    fs::create_directories(abandoned / "sub");
    std::ofstream(abandoned / "sub" / "tintwell-linux-x86_64-gnu.zip") << "partial";
    fs::create_directory_symlink(outside, tmp / (prefix + "L1nk00"));
    std::ofstream(tmp / (prefix + "F1le00")) << "a file, not a folder";
    fs::create_directories(tmp / (prefix + "TooLong1"));
    fs::create_directories(tmp / "other-AbC123");
    std::vector<fs::path> kept = {theirs,
                                  mine->path(),
                                  tmp / (prefix + "L1nk00"),
                                  tmp / (prefix + "F1le00"),
                                  tmp / (prefix + "TooLong1"),
                                  tmp / "other-AbC123"};
    if (auto user = other_user()) {
        fs::create_directories(tmp / (prefix + "N0body"));
        ASSERT_EQ(::chown((tmp / (prefix + "N0body")).c_str(), user->first, user->second), 0);
        kept.push_back(tmp / (prefix + "N0body"));
    }

    EXPECT_EQ(platform::fs::TempDir::remove_abandoned(prefix), std::vector<fs::path>{abandoned});
    for (const auto& path : kept) EXPECT_TRUE(fs::exists(fs::symlink_status(path))) << path;
    EXPECT_FALSE(fs::exists(abandoned));
    EXPECT_EQ(read(outside / "keep"), "not ours");

    // Once the other process has ended (here: killed, so it removed nothing), its folder goes too.
    other->kill();
    EXPECT_EQ(platform::fs::TempDir::remove_abandoned(prefix), std::vector<fs::path>{theirs});
    EXPECT_TRUE(fs::exists(mine->path()));

    if (restore.empty())
        ::unsetenv("TMPDIR");
    else
        ::setenv("TMPDIR", restore.c_str(), 1);
}

TEST_F(ReplaceFile, TemporariesOfEndedReplacementsGoAtOnceAHeldOneStays)
{
    const fs::path target = dir_ / "tintwell", fifo = dir_ / "build";
    std::ofstream(target) << "old";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // Another process is halfway through a replacement: it has its temporary and copies into it.
    Holder other({"replace", target.string(), fifo.string()});
    int writer = -1;
    for (auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
         writer < 0 && std::chrono::steady_clock::now() < deadline;
         std::this_thread::sleep_for(std::chrono::milliseconds(5)))
        writer = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK);  // fails until the copy has opened its source
    ASSERT_GE(writer, 0);
    ASSERT_EQ(::write(writer, "new ", 4), 4);
    std::vector<fs::path> hidden;
    for (const auto& entry : fs::directory_iterator(dir_)) {
        const std::string name = entry.path().filename().string();
        if (name.rfind(".tintwell.", 0) == 0 && name.size() == 16) hidden.push_back(entry.path());
    }
    ASSERT_EQ(hidden.size(), 1u) << "the other process's temporary";
    // What killed replacements left, and names that only look alike.
    std::string pattern = (dir_ / ".tintwell.XXXXXX").string();
    const int fd = ::mkstemp(pattern.data());
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::write(fd, "partial", 7), 7);
    ::close(fd);
    const fs::path abandoned = pattern;
    std::vector<fs::path> kept = {dir_ / ".tintwell.TooLong", dir_ / ".other.AbC123"};
    for (const auto& path : kept) std::ofstream(path) << "x";
    fs::create_symlink(target, dir_ / ".tintwell.L1nk00");
    kept.push_back(dir_ / ".tintwell.L1nk00");
    if (auto user = other_user()) {
        std::ofstream(dir_ / ".tintwell.N0body") << "x";
        ASSERT_EQ(::chown((dir_ / ".tintwell.N0body").c_str(), user->first, user->second), 0);
        kept.push_back(dir_ / ".tintwell.N0body");
    }

    EXPECT_EQ(platform::fs::remove_abandoned_temporaries(target), std::vector<fs::path>{abandoned});
    EXPECT_TRUE(fs::exists(hidden[0]));
    for (const auto& path : kept) EXPECT_TRUE(fs::exists(fs::symlink_status(path))) << path;

    ASSERT_EQ(::write(writer, "build", 5), 5);
    ::close(writer);
    EXPECT_EQ(other.wait(), 0);
    EXPECT_EQ(read(target), "new build");
    EXPECT_FALSE(fs::exists(hidden[0]));
    EXPECT_TRUE(platform::fs::remove_abandoned_temporaries(target).empty());
}
#endif
