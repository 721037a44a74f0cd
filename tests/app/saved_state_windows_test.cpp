// state.json on Windows: under the roaming application data, replaced whole while readers read it, and the
// temporaries of killed saves swept.
#include <app/saved_state.h>
#include <app/state.h>
#include <gtest/gtest.h>

#include <windows.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <random>
#include <thread>

namespace {

namespace fs = std::filesystem;
using app::SavedState;

app::SaveRequest request(std::string text, bool dark_mode, std::uint64_t sequence)
{
    return {std::move(text), dark_mode, sequence};
}

std::string contents(const fs::path& path)
{
    std::ifstream file(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

TEST(SavedStateWindows, FirstSaveCreatesTheFolderUnderRoamingApplicationData)
{
    const wchar_t* roaming = _wgetenv(L"APPDATA");
    ASSERT_NE(roaming, nullptr);
    const fs::path folder = fs::path(roaming) / "zel" / "tintwell" / "config";
    EXPECT_EQ(app::get_config_path(), folder / "state.json");
    // The user's own settings are never touched (a test run's Wine prefix starts without them).
    if (fs::exists(folder)) GTEST_SKIP() << "a real configuration exists at " << folder.string();

    app::State state;
    EXPECT_EQ(app::write_saved_state(app::make_save_request(state)), app::SaveOutcome::Written);
    EXPECT_EQ(contents(folder / "state.json"), "{\n  \"text\": \"oklch(1.00 0.00 0)\",\n  \"dark_mode\": true\n}");
    EXPECT_EQ(std::distance(fs::directory_iterator(folder), fs::directory_iterator()), 1);
    fs::remove_all(folder.parent_path().parent_path());
}

class SavedStateWindowsFile : public ::testing::Test {
protected:
    void SetUp() override
    {
        root_ = fs::temp_directory_path() / ("tintwell-state-" + std::to_string(std::random_device{}()));
        ASSERT_TRUE(fs::create_directory(root_));
    }
    void TearDown() override { fs::remove_all(root_); }

    fs::path root_;
};

// Readers see the old or the new record while another thread saves, never a partial one.
TEST_F(SavedStateWindowsFile, ReadersSeeWholeRecordsWhileSaving)
{
    const fs::path path = root_ / "state.json";
    constexpr std::size_t padding = 63 * 1024;
    const auto text_of = [](std::uint64_t i) { return std::string(padding, 'x') + std::to_string(i); };
    ASSERT_EQ(app::write_saved_state(request(text_of(1), true, 1), path), app::SaveOutcome::Written);

    std::atomic<bool> stop{false};
    std::atomic<int> failed_saves{0};
    std::thread writer([&] {
        for (std::uint64_t i = 2; !stop; ++i)
            if (app::write_saved_state(request(text_of(i), i % 2 == 0, i), path) == app::SaveOutcome::Failed)
                ++failed_saves;
    });
    int reads = 0, torn = 0;
    for (auto end = std::chrono::steady_clock::now() + std::chrono::seconds(2); std::chrono::steady_clock::now() < end;
         ++reads) {
        const auto saved = app::read_saved_state(path);
        // A reader may find the name missing for no instant: the rename replaces it in one step.
        if (!saved || saved->text.find_first_not_of('x') != padding) {
            ++torn;
            continue;
        }
        const std::uint64_t number = std::stoull(saved->text.substr(padding));
        if (saved->dark_mode != (number % 2 == 0 || number == 1)) ++torn;
    }
    stop = true;
    writer.join();
    EXPECT_EQ(torn, 0) << "of " << reads << " reads";
    EXPECT_EQ(failed_saves, 0);
    // Nothing but the record is left.
    EXPECT_EQ(std::distance(fs::directory_iterator(root_), fs::directory_iterator()), 1);
}

// A killed save leaves its temporary beside state.json: the next save removes it once it is minutes old,
// and nothing that merely looks alike.
TEST_F(SavedStateWindowsFile, SaveClearsStaleTemporaries)
{
    const fs::path stale = root_ / ".state.json.a1B2c3", fresh = root_ / ".state.json.Z9y8X7";
    const fs::path other = root_ / ".state.json.tmp", unrelated = root_ / "notes.txt";
    for (const auto& path : {stale, fresh, other, unrelated}) std::ofstream(path) << "x";
    const auto old = fs::file_time_type::clock::now() - std::chrono::hours(1);
    for (const auto& path : {stale, other, unrelated}) fs::last_write_time(path, old);
    // A save in progress holds its temporary open, sharing no deletion (as another process would).
    HANDLE running = CreateFileW(fresh.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                 OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(running, INVALID_HANDLE_VALUE);

    ASSERT_EQ(app::write_saved_state(request("#123456", false, 1), root_ / "state.json"), app::SaveOutcome::Written);
    EXPECT_EQ(contents(root_ / "state.json"), "{\n  \"text\": \"#123456\",\n  \"dark_mode\": false\n}");
    EXPECT_FALSE(fs::exists(stale));
    EXPECT_TRUE(fs::exists(fresh));
    EXPECT_TRUE(fs::exists(other));
    EXPECT_TRUE(fs::exists(unrelated));
    EXPECT_EQ(std::distance(fs::directory_iterator(root_), fs::directory_iterator()), 4);
    CloseHandle(running);
}

}  // namespace
