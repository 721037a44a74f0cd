/*
 * Follows the saved colour and theme from a State through a SaveRequest and JSON text to the file,
 * and back through SavedState into a new State. The parsing, serializing and applying tests work
 * in memory; the fixture's tests add a real file under a temporary root. The fixture points the
 * environment there before a test body runs, because a save or path lookup without an explicit
 * path depends on it. Requests carry sequence numbers, and these, not the order of arrival, decide
 * which save stays. The last tests press on that with a thousand threads and with a child process
 * killed in the middle of saving.
 */
#include <app/saved_state.h>
#include <app/state.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <latch>
#include <random>
#include <thread>
#include <vector>
#ifndef _WIN32
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace {

namespace fs = std::filesystem;
using app::SavedState;

// ---- Reading rules ---------------------------------------------------------------------------------

TEST(SavedStateParse, ReadingRules)
{
    // An expected nullopt means the whole record is refused; no part of a faulty record is
    // salvaged, even when its text could be read.
    struct Case {
        std::string json;
        std::optional<SavedState> expected;
    };
    // An empty dark_mode means that the record says nothing about the theme; a missing key and an
    // explicit null both lead to it.
    const SavedState dark{"#ff8800", true};
    const SavedState light{"#ff8800", false};
    const SavedState keep{"#ff8800", std::nullopt};
    const std::vector<Case> cases = {
        {R"({"text":"#ff8800","dark_mode":true})", dark},
        {R"({"dark_mode":false,"text":"#ff8800"})", light},
        {R"({"text":"#ff8800"})", keep},
        {R"({"text":"#ff8800","dark_mode":null})", keep},
        {R"({"x":[1,{"y":2}],"text":"#ff8800","n":-1.5e3,"dark_mode":true,"s":"t"})", dark},
        {R"({"text":"#ff8800","o":{"a":1,"b":{"a":2}}})", keep},
        {" \t\r\n{\"text\":\"#ff8800\"}\n ", keep},
        {R"(["#ff8800",true])", dark},
        {R"(["#ff8800",null])", keep},
        {R"({"text":"caf\u00e9 \"q\""})", SavedState{"caf\xc3\xa9 \"q\"", std::nullopt}},
        // rejected
        {R"({"text":"#ff8800","text":"#000000"})", std::nullopt},
        {R"({"text":"#ff8800","dark_mode":true,"dark_mode":true})", std::nullopt},
        {R"({"text":"#ff8800","x":1,"x":1})", std::nullopt},
        {R"({"text":"#ff8800","o":{"a":1,"a":2}})", std::nullopt},  // one strict reader: no repeats at any depth
        {R"({"text":"#ff8800","te\u0078t":"#000000"})", std::nullopt},
        {R"({"dark_mode":true})", std::nullopt},
        {R"({"text":5})", std::nullopt},
        {R"({"text":null})", std::nullopt},
        {R"({"text":"#ff8800","dark_mode":"true"})", std::nullopt},
        {R"({"text":"#ff8800","dark_mode":1})", std::nullopt},
        {R"(["#ff8800"])", std::nullopt},
        {R"(["#ff8800",true,1])", std::nullopt},
        {R"([true,"#ff8800"])", std::nullopt},
        {R"([])", std::nullopt},
        {R"("#ff8800")", std::nullopt},
        {"null", std::nullopt},
        {"", std::nullopt},
        {"   ", std::nullopt},
        {R"({"text":"#ff8800"} {})", std::nullopt},
        {R"({"text":"#ff8800"}x)", std::nullopt},
        {R"({"text":"#ff8800",})", std::nullopt},
        {"\xEF\xBB\xBF{\"text\":\"#ff8800\"}", std::nullopt},
        {"/* c */{\"text\":\"#ff8800\"}", std::nullopt},
        {"{\"text\":\"#ff\xff\"}", std::nullopt},  // not UTF-8
        {R"({"text":"\ud800"})", std::nullopt},    // lone surrogate
        {std::string(R"({"text":"#ff8800","dark_mode":false})") + '\0' + "garbage", std::nullopt},
        {std::string(R"({"text":"#ff8800"})") + '\0', std::nullopt},
        {std::string("{\"text\":\"#ff8800\"}\n") + '\0' + '\n', std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(app::parse_saved_state(c.json), c.expected) << c.json;
}

TEST(SavedStateSerialize, ExactPrettyFormatWithoutTrailingNewline)
{
    EXPECT_EQ(app::serialize_saved_state("oklch(1.00 0.00 0)", true),
              "{\n  \"text\": \"oklch(1.00 0.00 0)\",\n  \"dark_mode\": true\n}");
    // Quote, backslash, newline and the control byte are escaped, while the two bytes of é pass
    // through as they are.
    EXPECT_EQ(app::serialize_saved_state("a\"b\\c\nd\x01\xc3\xa9", false),
              "{\n  \"text\": \"a\\\"b\\\\c\\nd\\u0001\xc3\xa9\",\n  \"dark_mode\": false\n}");
    // Text that is not UTF-8 yields no JSON at all, in step with the reader, which refuses such
    // bytes.
    EXPECT_EQ(app::serialize_saved_state("\xff", true), std::nullopt);
}

// ---- Applying a loaded record ------------------------------------------------------------------------

TEST(SavedStateApply, ColourAndThemeAsTheFrameHookApplies)
{
    // The text and theme are those of the State after applying, starting from a fresh one that is
    // dark with the colour oklch(1.00 0.00 0).
    struct Case {
        SavedState saved;
        std::string text;
        bool dark_mode;
    };
    // Colour and theme are applied independently. An unsupported or unreadable colour leaves the
    // starting one in place, but a theme saved beside it still takes effect.
    const std::vector<Case> cases = {
        {{"#ff8800", std::nullopt}, "#ff8800", true},  // text only: theme stays dark
        {{"#ff8800", false}, "#ff8800", false},
        {{"ff8800", true}, "#ff8800", true},                        // hand-edited bare hex
        {{"hsl(0 100% 50%)", false}, "oklch(1.00 0.00 0)", false},  // colour not restored, theme is
        {{"nonsense", std::nullopt}, "oklch(1.00 0.00 0)", true},
        {{"oklch(0.7 0.15 120)", true}, "oklch(0.70 0.15 120)", true},
    };
    for (const auto& c : cases) {
        app::State state;
        app::apply_saved_state(state, c.saved);
        EXPECT_EQ(state.text(), c.text) << c.saved.text;
        EXPECT_EQ(state.dark_mode, c.dark_mode) << c.saved.text;
        // Applying goes through the same State that asks for saves, so without this rule every
        // start would rewrite the file it has just read.
        EXPECT_FALSE(state.take_save_due());  // what was read is not written back
    }
}

TEST(SavedStateApply, RestartKeepsTheDisplayedPrecision)
{
    app::State state;
    // The state holds more digits than its text shows. The text is what gets saved, so 0.123,
    // 0.456 and 78.9 come back as 0.12, 0.46 and 79.
    state.change(app::ColorValue::oklch(0.123f, 0.456f, 78.9f), app::ColorChange::Drag);
    app::State restarted;
    app::apply_saved_state(restarted, *app::parse_saved_state(*app::serialize_saved_state(state.text(), true)));
    EXPECT_NEAR(restarted.color().components[0], 0.12f, 1e-6);
    EXPECT_NEAR(restarted.color().components[1], 0.46f, 1e-6);
    EXPECT_NEAR(restarted.color().components[2], 79.0f, 1e-6);
}

// ---- The file ----------------------------------------------------------------------------------------

// A fresh configuration home per test; the environment is restored afterwards.
class SavedStateFile : public ::testing::Test {
protected:
    void SetUp() override
    {
#ifdef _WIN32
        // create_directory returns false when the folder already exists, so a clash of random
        // names stops the test instead of sharing another run's files.
        root_ = fs::temp_directory_path() / ("tintwell-state-" + std::to_string(std::random_device{}()));
        ASSERT_TRUE(fs::create_directory(root_));
#else
        // mkdtemp writes the final name over the six X characters, so the string must be writable;
        // afterwards it holds the path of the new folder.
        std::string pattern = (fs::temp_directory_path() / "tintwell-state-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        root_ = pattern;
#endif
        // Both variables have to be recorded before they are overwritten below, or TearDown would
        // restore the test's own values.
        save_env("XDG_CONFIG_HOME");
        save_env("HOME");
        ::setenv("XDG_CONFIG_HOME", (root_ / "config").c_str(), 1);
        ::setenv("HOME", root_.c_str(), 1);
    }

    void TearDown() override
    {
        // A variable that was unset is removed again rather than set to an empty string, which is
        // a different state for whoever reads it.
        for (const auto& [name, value] : saved_env_) {
            if (value)
                ::setenv(name.c_str(), value->c_str(), 1);
            else
                ::unsetenv(name.c_str());
        }
        // remove_all deletes symbolic links themselves and does not follow them, so links to
        // targets outside the root, such as /dev/zero, do no harm.
        fs::remove_all(root_);
    }

    void save_env(const char* name)
    {
        // getenv points into storage that a later setenv may change, so the value is copied at
        // once. A null pointer becomes nullopt, which marks the variable as unset.
        const char* value = std::getenv(name);
        saved_env_.emplace_back(name, value ? std::optional<std::string>(value) : std::nullopt);
    }

    static std::string contents(const fs::path& path)
    {
        // Binary mode keeps line ends as they are on disk, which the byte-for-byte comparisons
        // need. A file that cannot be opened reads as an empty string.
        std::ifstream file(path, std::ios::binary);
        return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
    }

    // Lets a test pick the sequence number itself, where make_save_request takes it from the
    // program.
    static app::SaveRequest request(std::string text, bool dark_mode, std::uint64_t sequence)
    {
        return {std::move(text), dark_mode, sequence};
    }

    fs::path root_;
    std::vector<std::pair<std::string, std::optional<std::string>>> saved_env_;
};

// Links, modes, FIFOs, the XDG folders and fork are POSIX's; saved_state_windows_test.cpp has Windows' own.
#ifndef _WIN32
// Only a small regular file is read, and nothing that is not one can make reading block or grow.
TEST_F(SavedStateFile, ReadsOnlySmallRegularFilesWithoutBlocking)
{
    const fs::path dir = root_ / "read";
    fs::create_directories(dir);
    const std::string record = R"({"text":"#ff8800","dark_mode":false})";
    // The stream is a temporary, so it is flushed and closed at the end of the statement, before
    // the file is read.
    auto write = [](const fs::path& path, const std::string& bytes) { std::ofstream(path, std::ios::binary) << bytes; };

    write(dir / "plain.json", record);
    EXPECT_EQ(app::read_saved_state(dir / "plain.json"), (SavedState{"#ff8800", false}));
    fs::create_symlink(dir / "plain.json", dir / "link.json");  // dotfile managers keep links
    EXPECT_EQ(app::read_saved_state(dir / "link.json"), (SavedState{"#ff8800", false}));

    // Trailing spaces are valid JSON white space, so only the size can decide: exactly 65536 bytes
    // are still read, and one more byte is refused.
    std::string padded = record + std::string(64 * 1024 - record.size(), ' ');
    write(dir / "limit.json", padded);
    EXPECT_TRUE(app::read_saved_state(dir / "limit.json"));
    write(dir / "big.json", padded + ' ');
    EXPECT_FALSE(app::read_saved_state(dir / "big.json"));

    // Links are followed, but the target has to be a regular file. This one never ends, so a
    // reader that went by its content would not stop.
    fs::create_symlink("/dev/zero", dir / "zero.json");
    EXPECT_FALSE(app::read_saved_state(dir / "zero.json"));
    // Opening a FIFO for reading normally waits for a writer, and none ever comes here.
    ASSERT_EQ(::mkfifo((dir / "fifo.json").c_str(), 0600), 0);
    EXPECT_FALSE(app::read_saved_state(dir / "fifo.json"));  // returns at once: no writer is waited for
    EXPECT_FALSE(app::read_saved_state(dir));
    EXPECT_FALSE(app::read_saved_state(dir / "missing.json"));
}

// Saving through a symlinked state.json writes the link's target, keeps a mode the user chose and
// clears temporaries that killed saves left behind, but not one a running save may still be writing.
TEST_F(SavedStateFile, SaveKeepsLinksAndModesAndClearsStaleTemporaries)
{
    const fs::path config = root_ / "config" / "tintwell";
    const fs::path dotfiles = root_ / "dotfiles";
    fs::create_directories(config);
    fs::create_directories(dotfiles);
    std::ofstream(dotfiles / "state.json") << "{}";
    ::chmod((dotfiles / "state.json").c_str(), 0644);
    fs::create_symlink(dotfiles / "state.json", config / "state.json");

    // Saves write beside the link's target, so that is where killed ones leave their temporaries.
    const fs::path stale = dotfiles / ".state.json.a1B2c3", fresh = dotfiles / ".state.json.Z9y8X7";
    // Neither name is a save's temporary: one ends in three characters where the temporaries above
    // have six, the other is an ordinary file. Both are made as old as the stale one, so age alone
    // must not get a file deleted.
    const fs::path other = dotfiles / ".state.json.tmp", unrelated = dotfiles / "notes.txt";
    for (const auto& path : {stale, fresh, other, unrelated}) std::ofstream(path) << "x";
    const auto old = fs::file_time_type::clock::now() - std::chrono::hours(1);
    for (const auto& path : {stale, other, unrelated}) fs::last_write_time(path, old);
    // A save in progress holds its temporary (as another process would, through its own descriptor).
    const int running = ::open(fresh.c_str(), O_RDONLY | O_CLOEXEC);
    // flock locks belong to the open file description, so this lock also blocks a descriptor that
    // the save opens in the same process.
    ASSERT_EQ(::flock(running, LOCK_EX), 0);

    // No path is given, so the save goes to the configuration path, which here is the link.
    ASSERT_EQ(app::write_saved_state(request("#123456", false, 1'000'000)), app::SaveOutcome::Written);
    EXPECT_TRUE(fs::is_symlink(config / "state.json"));
    EXPECT_EQ(contents(dotfiles / "state.json"), "{\n  \"text\": \"#123456\",\n  \"dark_mode\": false\n}");
    struct stat info {};
    ASSERT_EQ(::stat((dotfiles / "state.json").c_str(), &info), 0);
    // The mask drops the file type bits and leaves the permissions, which must still be those set
    // by chmod above.
    EXPECT_EQ(info.st_mode & 0777, 0644u);
    EXPECT_FALSE(fs::exists(stale));
    EXPECT_TRUE(fs::exists(fresh));
    EXPECT_TRUE(fs::exists(other));
    EXPECT_TRUE(fs::exists(unrelated));
    // The four are state.json, the locked temporary, .state.json.tmp and notes.txt, so the save
    // left no temporary of its own.
    EXPECT_EQ(std::distance(fs::directory_iterator(dotfiles), fs::directory_iterator()), 4);
    ::close(running);
}

TEST_F(SavedStateFile, FirstSaveCreatesTheDirectoryAndTheExactFile)
{
    // SetUp only names the config folder and does not create it, so the save has to make both
    // levels.
    const fs::path expected = root_ / "config" / "tintwell" / "state.json";
    EXPECT_EQ(app::get_config_path(), expected);
    EXPECT_EQ(app::read_saved_state(expected), std::nullopt);

    app::State state;
    EXPECT_EQ(app::write_saved_state(app::make_save_request(state)), app::SaveOutcome::Written);
    EXPECT_EQ(contents(expected), "{\n  \"text\": \"oklch(1.00 0.00 0)\",\n  \"dark_mode\": true\n}");
    EXPECT_EQ(app::read_saved_state(expected), (SavedState{"oklch(1.00 0.00 0)", true}));
    // Nothing but the record is left in the directory.
    EXPECT_EQ(std::distance(fs::directory_iterator(expected.parent_path()), fs::directory_iterator()), 1);
}

TEST_F(SavedStateFile, NoPerUserDirectoryWritesNothing)
{
    ::unsetenv("XDG_CONFIG_HOME");
    ::unsetenv("HOME");
    EXPECT_EQ(app::get_config_path(), std::nullopt);
    // A missing path has its own outcome, so callers can tell it from a write that failed. The
    // root stays empty because SetUp puts nothing in it.
    EXPECT_EQ(app::write_saved_state(request("#000000", true, 1)), app::SaveOutcome::NoConfigPath);
    EXPECT_TRUE(fs::is_empty(root_));
}

#endif

TEST_F(SavedStateFile, OlderRequestNeverReplacesANewerOne)
{
    const fs::path path = root_ / "state.json";
    EXPECT_EQ(app::write_saved_state(request("#000005", true, 5), path), app::SaveOutcome::Written);
    // Request 3 arrives after 5 and is dropped without touching the file. The numbers need not
    // follow each other closely, only grow: 6 is written because it is above 5.
    EXPECT_EQ(app::write_saved_state(request("#000003", false, 3), path), app::SaveOutcome::Superseded);
    EXPECT_EQ(app::read_saved_state(path), (SavedState{"#000005", true}));
    EXPECT_EQ(app::write_saved_state(request("#000006", false, 6), path), app::SaveOutcome::Written);
    EXPECT_EQ(app::read_saved_state(path), (SavedState{"#000006", false}));
}

TEST_F(SavedStateFile, FailedWriteLeavesTheFileAndTheNextSaveTriesAgain)
{
    const fs::path blocker = root_ / "blocker";
    // A regular file stands where the parent folder should be, so that folder cannot be created
    // and the save fails.
    std::ofstream(blocker) << "a file where the directory should be";
    const fs::path path = blocker / "state.json";
    EXPECT_EQ(app::write_saved_state(request("#000001", true, 1), path), app::SaveOutcome::Failed);
    fs::remove(blocker);
    // With the blocker gone, the save creates the folder itself; the earlier failure leaves
    // nothing behind that would hold it back.
    EXPECT_EQ(app::write_saved_state(request("#000002", true, 2), path), app::SaveOutcome::Written);
    EXPECT_EQ(app::read_saved_state(path), (SavedState{"#000002", true}));
}

TEST_F(SavedStateFile, ExtraKeysAreDroppedByTheNextSave)
{
    const fs::path path = root_ / "state.json";
    std::ofstream(path) << R"({"extra":1,"text":"#123456"})";
    app::State state;
    // The record passes through State, which has no place for the extra key. The file names no
    // theme, so the fresh State's dark theme is what gets written.
    app::apply_saved_state(state, *app::read_saved_state(path));
    ASSERT_EQ(app::write_saved_state(app::make_save_request(state), path), app::SaveOutcome::Written);
    EXPECT_EQ(contents(path), "{\n  \"text\": \"#123456\",\n  \"dark_mode\": true\n}");
}

TEST_F(SavedStateFile, ThousandConcurrentSavesLeaveTheLatestRequestComplete)
{
    const fs::path path = root_ / "config" / "tintwell" / "state.json";
    constexpr int count = 1000;
    std::vector<app::SaveRequest> requests;
    for (int i = 0; i < count; ++i) {
        app::State state;
        // Red and green together spell i in base 256, so each request has its own colour: 999
        // gives 231 and 3, since 3 * 256 + 231 = 999.
        state.change(app::ColorValue::rgb(float(i % 256) / 255.0f, float(i / 256) / 255.0f, 0.5f),
                     app::ColorChange::Load);
        state.dark_mode = i % 2 == 0;
        requests.push_back(app::make_save_request(state));  // in order, as on the UI thread
    }
    // Threads start in a shuffled order, so the newest request is rarely the last to arrive.
    std::vector<int> order(count);
    for (int i = 0; i < count; ++i) order[std::size_t(i)] = i;
    // The fixed seed repeats the same order from run to run on one standard library.
    std::shuffle(order.begin(), order.end(), std::mt19937(42));

    // Threads are held back until all 1000 have arrived, so the saves really compete. The count
    // must match the number of threads, or they would wait forever.
    std::latch start(count);
    std::vector<app::SaveOutcome> outcomes(count);
    std::vector<std::thread> threads;
    // The index is captured by value because the loop variable changes while threads start. Each
    // thread writes only its own element of outcomes, so no lock is needed, and the joins come
    // before anything is read.
    for (int index : order)
        threads.emplace_back([&, index] {
            start.arrive_and_wait();
            outcomes[std::size_t(index)] = app::write_saved_state(requests[std::size_t(index)], path);
        });
    for (auto& thread : threads) thread.join();

    // Superseded is a proper result for any request but the newest; only Failed is ruled out. The
    // file must then match the last request made, whichever thread finished last.
    EXPECT_EQ(std::count(outcomes.begin(), outcomes.end(), app::SaveOutcome::Failed), 0);
    const auto& latest = requests.back();
    EXPECT_EQ(contents(path), app::serialize_saved_state(latest.text, latest.dark_mode));
}

#ifndef _WIN32
TEST_F(SavedStateFile, KillDuringSavesLeavesAWholeRecord)
{
    const fs::path path = root_ / "state.json";
    // Large records (as large as a readable state.json may be) widen the window in which a kill or a
    // read lands mid-write.
    constexpr std::size_t padding = 63 * 1024;
    // The text is 64512 letters followed by the record's number. That leaves 1024 bytes of the
    // 65536 that can be read for the digits, the keys and the theme.
    const auto text_of = [](std::uint64_t i) { return std::string(padding, 'x') + std::to_string(i); };
    // Ties the parts of a record together: the letters must end exactly at the padding, and the
    // theme must fit the number after them. Even numbers are dark and odd ones light, except 1,
    // which is saved dark below. Record 7 with a dark theme would be a mix of two saves.
    const auto whole_record = [&]() -> ::testing::AssertionResult {
        const auto saved = app::read_saved_state(path);
        if (!saved) return ::testing::AssertionFailure() << "no complete record";
        if (saved->text.find_first_not_of('x') != padding) return ::testing::AssertionFailure() << "torn text";
        const std::uint64_t number = std::stoull(saved->text.substr(padding));
        if (saved->dark_mode != (number % 2 == 0 || number == 1))
            return ::testing::AssertionFailure() << "theme of another record";
        return ::testing::AssertionSuccess();
    };
    // A record must exist before the first child starts, or a reader that came before its first
    // save would find no file.
    ASSERT_EQ(app::write_saved_state(request(text_of(1), true, 1), path), app::SaveOutcome::Written);

    std::mt19937 random(7);
    for (int round = 0; round < 20; ++round) {
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            // The child does not leave this loop, so it runs no assertions and no TearDown, which
            // would delete the parent's files. Only the kill ends it. Every child counts from 2
            // again, so whole_record judges each record by itself and not against an earlier one.
            for (std::uint64_t i = 2;; ++i) app::write_saved_state(request(text_of(i), i % 2 == 0, i), path);
        }
        // Ends the child even when an assertion below returns early.
        struct Reaper {
            pid_t pid;
            ~Reaper()
            {
                // kill with -1 would signal every process the user may signal, so a pid already
                // reaped, marked by -1, must stop here.
                if (pid <= 0) return;
                ::kill(pid, SIGKILL);
                ::waitpid(pid, nullptr, 0);
            }
        } reaper{child};
        // Readers see the old or the new record while the child writes, never a partial one.
        const auto kill_at = std::chrono::steady_clock::now() +
                             std::chrono::microseconds(std::uniform_int_distribution<int>(500, 30000)(random));
        // A failed ASSERT returns from the test at once, and the reaper then ends the child.
        while (std::chrono::steady_clock::now() < kill_at)
            ASSERT_TRUE(whole_record()) << "while saving, round " << round;
        ASSERT_EQ(::kill(child, SIGKILL), 0);
        // Once waitpid returns, the child is gone and nobody writes any more, so the last check
        // sees exactly what the kill left behind.
        ASSERT_EQ(::waitpid(child, nullptr, 0), child);
        // A reaped pid may be given to another process, so the destructor must not signal it
        // again.
        reaper.pid = -1;
        ASSERT_TRUE(whole_record()) << "after the kill, round " << round;
    }
}

#endif

}  // namespace
