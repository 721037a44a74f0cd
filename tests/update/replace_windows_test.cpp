// The executable swap on Windows: a running .exe cannot be overwritten, so it is moved aside to ".old" and
// the new build moved into its place; the program then restarts into the new build through CreateProcessW.
#include <exe/executable.h>

#include "test_support.h"
#include <gtest/gtest.h>

#include <windows.h>

#include <atomic>
#include <chrono>
#include <set>
#include <thread>

namespace {

namespace fs = std::filesystem;

// Waits (bounded) until `path` holds `expected`.
bool wait_for_contents(const fs::path& path, const std::string& expected)
{
    for (auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30); std::chrono::steady_clock::now() < end;
         std::this_thread::sleep_for(std::chrono::milliseconds(50)))
        if (test::read_file(path) == expected) return true;
    return false;
}

std::set<std::string> names_in(const fs::path& dir)
{
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir)) names.insert(entry.path().filename().string());
    return names;
}

TEST(ReplaceExecutable, RunningProgramIsSwappedAndRestartsIntoTheNewBuild)
{
    test::Scratch scratch;
    const fs::path dir = scratch.path() / "app", exe = dir / "tintwell.exe", mark = scratch.path() / "started";
    fs::create_directories(dir);
    fs::copy_file(FAKE_APP_052, exe);
    ::setenv("TINTWELL_FAKE_MARK", mark.c_str(), 1);

    // The old build runs, waiting for a line on its standard input.
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    HANDLE child_input = nullptr, to_child = nullptr;
    ASSERT_TRUE(CreatePipe(&child_input, &to_child, &inherit, 0));
    SetHandleInformation(to_child, HANDLE_FLAG_INHERIT, 0);
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = child_input;
    startup.hStdOutput = GetStdHandle(STD_OUTPUT_HANDLE);
    startup.hStdError = GetStdHandle(STD_ERROR_HANDLE);
    std::wstring command = L"\"" + exe.wstring() + L"\" --wait-then-restart";
    PROCESS_INFORMATION process{};
    ASSERT_TRUE(
        CreateProcessW(exe.c_str(), command.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup, &process));
    CloseHandle(child_input);
    CloseHandle(process.hThread);
    ASSERT_TRUE(wait_for_contents(mark, "0.5.2\n"));

    // Swapped while it runs: the new build under the name, the old one beside it, nothing else.
    ASSERT_TRUE(platform::exe::replace_executable(exe, FAKE_APP_053).ok());
    EXPECT_EQ(test::read_file(exe), test::read_file(FAKE_APP_053));
    EXPECT_EQ(test::read_file(fs::path(exe) += ".old"), test::read_file(FAKE_APP_052));
    EXPECT_EQ(names_in(dir), (std::set<std::string>{"tintwell.exe", "tintwell.exe.old"}));

    // The running old build restarts what its name now holds.
    DWORD written = 0;
    ASSERT_TRUE(WriteFile(to_child, "go\n", 3, &written, nullptr));
    CloseHandle(to_child);
    ASSERT_EQ(WaitForSingleObject(process.hProcess, 30000), WAIT_OBJECT_0);
    DWORD code = 1;
    GetExitCodeProcess(process.hProcess, &code);
    CloseHandle(process.hProcess);
    EXPECT_EQ(code, 0u);
    EXPECT_TRUE(wait_for_contents(mark, "0.5.2\n0.5.3\n")) << test::read_file(mark);

    // The next update replaces the previous one's ".old" (its process has ended).
    ASSERT_TRUE(platform::exe::replace_executable(exe, FAKE_APP_052).ok());
    EXPECT_EQ(test::read_file(exe), test::read_file(FAKE_APP_052));
    EXPECT_EQ(test::read_file(fs::path(exe) += ".old"), test::read_file(FAKE_APP_053));
    ::unsetenv("TINTWELL_FAKE_MARK");
}

TEST(ReplaceExecutable, FailureLeavesTheExecutableAndNoStrayFiles)
{
    test::Scratch scratch;
    const fs::path exe = scratch.path() / "tintwell.exe";
    test::write_file(exe, "old build");
    auto failed = platform::exe::replace_executable(exe, scratch.path() / "absent.exe");
    ASSERT_FALSE(failed.ok());
    EXPECT_NE(failed.error().message.find("cannot open"), std::string::npos) << failed.error().message;
    EXPECT_EQ(test::read_file(exe), "old build");
    EXPECT_EQ(names_in(scratch.path()), (std::set<std::string>{"tintwell.exe"}));
}

// The old file stays while something holds it (its process still running, as far as Windows is concerned) and
// goes at the first clean-up after.
TEST(ReplaceExecutable, OldExecutableGoesOnceNothingHoldsIt)
{
    test::Scratch scratch;
    const fs::path exe = scratch.path() / "tintwell.exe", old = fs::path(exe) += ".old";
    test::write_file(exe, "old build");
    test::write_file(scratch.path() / "new.exe", "new build");
    ASSERT_TRUE(platform::exe::replace_executable(exe, scratch.path() / "new.exe").ok());
    fs::remove(scratch.path() / "new.exe");

    HANDLE held = CreateFileW(old.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(held, INVALID_HANDLE_VALUE);
    EXPECT_EQ(platform::exe::remove_replaced_executable(exe), std::nullopt);
    EXPECT_EQ(test::read_file(old), "old build");
    CloseHandle(held);

    EXPECT_EQ(platform::exe::remove_replaced_executable(exe), old);
    EXPECT_EQ(names_in(scratch.path()), (std::set<std::string>{"tintwell.exe"}));
    EXPECT_EQ(platform::exe::remove_replaced_executable(exe), std::nullopt);
}

// A virus scanner or any other program can open the new file between its writing and its move into place:
// the second rename then fails after the first, and the old executable must be back under its name.
// The holder races the swap for that moment; a run that never wins it has nothing to check.
TEST(ReplaceExecutable, FailedMoveIntoPlacePutsTheOldExecutableBack)
{
    test::Scratch scratch;
    const fs::path dir = scratch.path() / "app", exe = dir / "tintwell.exe", old = fs::path(exe) += ".old";
    const fs::path replacement = scratch.path() / "new.exe";
    fs::create_directories(dir);
    test::write_file(replacement, "new build");
    int won = 0;
    for (int attempt = 0; attempt < 200 && won < 3; ++attempt) {
        test::write_file(exe, "old build");
        fs::remove(old);
        std::atomic<bool> done{false};
        HANDLE held = INVALID_HANDLE_VALUE;
        // Opening it without sharing fails while the writer still has it open, and stops any rename after.
        std::thread holder([&] {
            const std::wstring pattern = (dir / L".tintwell.exe.*").wstring();
            while (!done.load() && held == INVALID_HANDLE_VALUE) {
                WIN32_FIND_DATAW found;
                HANDLE search = FindFirstFileW(pattern.c_str(), &found);
                if (search == INVALID_HANDLE_VALUE) continue;
                FindClose(search);
                held = CreateFileW((dir / found.cFileName).c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                                   FILE_ATTRIBUTE_NORMAL, nullptr);
            }
        });
        auto result = platform::exe::replace_executable(exe, replacement);
        done = true;
        holder.join();
        if (held != INVALID_HANDLE_VALUE) CloseHandle(held);
        for (const auto& entry : fs::directory_iterator(dir))
            if (entry.path().filename().string().starts_with(".")) fs::remove(entry.path());
        if (result.ok()) continue;  // the holder came too late
        ++won;
        EXPECT_NE(result.error().message.find("cannot move the new executable into place"), std::string::npos)
            << result.error().message;
        EXPECT_EQ(test::read_file(exe), "old build");
        EXPECT_FALSE(fs::exists(old));
    }
    if (won == 0) GTEST_SKIP() << "the holder never opened the new file in time";
}

}  // namespace
