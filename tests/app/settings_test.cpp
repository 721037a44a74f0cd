/*
 * Drives reading and saving of settings.json in a temporary directory and checks both the returned
 * values and what is left on disk. A read yields either the stored settings or the defaults with a
 * one-line message, and by default a rejected file is then moved to settings.json.bad. Saves are
 * checked for their exact bytes, for refusing records that could not be read back, and for letting
 * the newest request win. The fixture holds the directory and both paths, so a file moved by one
 * step is the starting state of the next within a test.
 */
#include <app/saved_state.h>
#include <app/settings.h>
#include <fs/temp_dir.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <latch>
#include <random>
#include <thread>
#include <vector>
#ifndef _WIN32
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace {

namespace fs = std::filesystem;
using app::Settings;

// Gives each test its own directory, so the paths start empty and a leftover .bad file cannot come
// from another test.
class SettingsFile : public ::testing::Test {
protected:
    void SetUp() override
    {
        auto dir = platform::fs::TempDir::create("tintwell-settings-");
        ASSERT_TRUE(dir.ok()) << dir.error().message;
        dir_.emplace(std::move(*dir));
        path_ = dir_->path() / "settings.json";
        bad_ = dir_->path() / "settings.json.bad";
    }

    // Reads in binary so that line endings and NUL bytes compare exactly. A file that cannot be
    // opened gives an empty string, so a check against empty contents would not prove that the
    // file exists.
    static std::string contents(const fs::path& path)
    {
        std::ifstream file(path, std::ios::binary);
        return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
    }

    // The stream is a temporary, destroyed at the end of the statement, so the bytes are flushed
    // and the file closed before the next line reads or moves it.
    static void write(const fs::path& path, const std::string& bytes)
    {
        std::ofstream(path, std::ios::binary) << bytes;
    }

    // The defaults, the one-line message naming `why`, and nothing left at the settings path.
    ::testing::AssertionResult set_aside(const app::LoadedSettings& loaded, std::string_view why) const
    {
        const std::string& message = loaded.message;
        if (loaded.settings != Settings{}) return ::testing::AssertionFailure() << "not the defaults";
        if (!message.starts_with("settings.json is not valid: ") ||
            !message.ends_with("; using the defaults, the file is kept as settings.json.bad") ||
            message.find(why) == std::string::npos || message.find('\n') != std::string::npos)
            return ::testing::AssertionFailure() << "message: " << message;
        // symlink_status looks at the link itself: plain exists() follows links and would report a
        // dangling one as gone.
        if (fs::exists(fs::symlink_status(path_))) return ::testing::AssertionFailure() << "the file is still there";
        return ::testing::AssertionSuccess();
    }

    // Optional because creating the directory can fail: it is filled in SetUp, once the result has
    // been checked.
    std::optional<platform::fs::TempDir> dir_;
    fs::path path_, bad_;
};

TEST_F(SettingsFile, BadFilesAreSetAsideWithTheirBytesAndTheDefaultsUsed)
{
    struct Case {
        std::string bytes;
        std::string why;
    };
    const std::string number_rule = "\"version\" is not a whole number from 1";
    // Each reason is searched for as a substring, so it may be just the telling part of the
    // message. The invalid UTF-8 case runs on into "; using" to show that nothing follows the
    // reason. 4294967297 is 2^32 + 1, which would pass as version 1 if cut to 32 bits. The NUL is
    // appended to a std::string because a plain literal would end at it.
    const std::vector<Case> cases = {
        {"", "it is empty"},
        {"panel_tab = formats", "parse error"},
        {R"({"panel_tab":"formats")", "parse error"},
        {R"({"panel_tab":"formats"} {})", "parse error"},
        {"{\"panel_tab\":\"\xff\"}", "invalid string: ill-formed UTF-8 byte; using"},  // the byte is not quoted
        {std::string(R"({"panel_tab":"formats"})") + '\0', "NUL byte"},
        {"\xEF\xBB\xBF{}", "byte order mark"},
        {"[]", "its top level is an array, not an object"},
        {"null", "its top level is null, not an object"},
        {R"({"panel_tab":"formats","panel_tab":"contrast"})", "duplicate member name \"panel_tab\""},
        {R"({"templates":[{"name":"a","template":"b","name":"c"}]})", "duplicate member name \"name\""},
        {R"({"future":{"x":1,"x":2}})", "duplicate member name \"x\""},  // unknown members are read strictly too
        {std::string(R"({"future":)") + std::string(600, '[') + std::string(600, ']') + "}", "nested deeper"},
        {R"({"version":"1"})", number_rule},
        {R"({"version":0})", number_rule},
        {R"({"version":-1})", number_rule},
        {R"({"version":1.5})", number_rule},
        {R"({"version":4294967297})", number_rule},
        {R"({"panel_tab":null})", "\"panel_tab\" is not a string"},
        {R"({"shown_forms":"hex"})", "\"shown_forms\" is not a list of strings"},
        {R"({"shown_forms":["hex",1]})", "\"shown_forms\" is not a list of strings"},
        {R"({"templates":{}})", "\"templates\" is not a list"},
        {R"({"templates":["--c: {hex}"]})", "template 1 is not an object"},
        {R"({"templates":[{"name":"a","template":"b"},{"name":"c"}]})", "template 2 has no string \"template\""},
        {R"({"templates":[{"name":1,"template":"b"}]})", "template 1 has no string \"name\""},
    };
    for (const auto& c : cases) {
        // Cut to 80 characters because the nesting case alone has 1200 brackets.
        SCOPED_TRACE(c.bytes.substr(0, 80));
        // Written anew for each case, so every move has to replace an existing .bad file.
        write(bad_, "an older bad file");
        write(path_, c.bytes);
        EXPECT_TRUE(set_aside(app::read_settings(path_), c.why));
        EXPECT_EQ(contents(bad_), c.bytes);
    }
}

// Whatever stands at the path is moved aside whole, so the next save can write there and nothing is lost.
TEST_F(SettingsFile, WhatIsNotASmallReadableFileIsSetAsideToo)
{
    // A valid record padded to the size limit is read; one byte more and it is not, and not read.
    const std::string record = R"({"panel_tab":"contrast"})";
    // The record is 24 bytes, so settings_max_bytes - 24 newlines bring it exactly to the limit.
    // Whitespace after the closing brace is valid JSON, which leaves the size as the one thing
    // that differs between the two files.
    const std::string at_limit = record + std::string(app::settings_max_bytes - record.size(), '\n');
    write(path_, at_limit);
    EXPECT_EQ(app::read_settings(path_).settings.panel_tab, "contrast");
    write(path_, at_limit + ' ');
    EXPECT_TRUE(set_aside(app::read_settings(path_), "it is larger than 1 MiB"));
    EXPECT_EQ(contents(bad_), at_limit + ' ');

    // A directory takes the place of the older bad file.
    fs::create_directory(path_);
    // A file inside makes the directory non-empty, so the check below shows that it was moved with
    // its contents.
    write(path_ / "inside", "kept");
    EXPECT_TRUE(set_aside(app::read_settings(path_), "it is a directory"));
    EXPECT_EQ(contents(bad_ / "inside"), "kept");
    // ... and a file the place of a bad directory.
    write(path_, "{");
    EXPECT_FALSE(app::read_settings(path_).message.empty());
    // Asserted first because the contents of a directory cannot be read as a file.
    ASSERT_FALSE(fs::is_directory(bad_));
    EXPECT_EQ(contents(bad_), "{");

#ifndef _WIN32
    // Opening a FIFO for reading normally blocks until a writer opens it, so a reader that did so
    // would hang here.
    ASSERT_EQ(::mkfifo(path_.c_str(), 0600), 0);
    EXPECT_TRUE(set_aside(app::read_settings(path_), "it is not a regular file"));  // returns: no writer waited for
    EXPECT_EQ(fs::status(bad_).type(), fs::file_type::fifo);

    if (::geteuid() != 0) {  // root reads any file
        write(path_, record);
        // Moving a file needs rights on its directory, not on the file, so one that cannot be read
        // can still be set aside.
        fs::permissions(path_, fs::perms::none);
        EXPECT_TRUE(set_aside(app::read_settings(path_), "it cannot be read"));
        // The mode moved along with the file, so reading has to be allowed again before its bytes
        // can be compared.
        fs::permissions(bad_, fs::perms::owner_read);
        EXPECT_EQ(contents(bad_), record);
    }
#endif
}

// A reader that never writes (the command line) says the same and leaves the file, and any older .bad, alone.
TEST_F(SettingsFile, BadFilesAreLeftAloneWhenAskedTo)
{
    write(bad_, "an older bad file");
    write(path_, "[]");
    const auto loaded = app::read_settings(path_, app::BadSettingsFile::Leave);
    EXPECT_EQ(loaded.settings, Settings{});
    // The whole message is compared, to show that it does not claim a file was kept as .bad.
    EXPECT_EQ(loaded.message,
              "settings.json is not valid: its top level is an array, not an object; using the defaults");
    EXPECT_EQ(contents(path_), "[]");
    EXPECT_EQ(contents(bad_), "an older bad file");
}

TEST_F(SettingsFile, MissingFileGivesTheDefaultsWithoutAMessage)
{
    const auto loaded = app::read_settings(path_);
    EXPECT_EQ(loaded.settings, Settings{});
    EXPECT_EQ(loaded.message, "");
    // Reading creates neither a settings file nor a .bad one.
    EXPECT_TRUE(fs::is_empty(dir_->path()));
}

TEST_F(SettingsFile, RoundTripKeepsEveryFieldInAFixedLayout)
{
    Settings settings;
    settings.panel_tab = "contrast";
    settings.shown_forms = {"hex", "oklch"};
    // The second template holds what the layout must encode: quotes and a line break are escaped
    // in the file, while the two bytes of é are written as they are.
    settings.templates = {{"CSS variable", "--c: {hex};"}, {"caf\xc3\xa9 \"q\"", "a\nb"}};
    ASSERT_EQ(app::write_settings(path_, settings), app::SaveOutcome::Written);
    EXPECT_EQ(contents(path_), R"({
  "version": 1,
  "panel_tab": "contrast",
  "shown_forms": [
    "hex",
    "oklch"
  ],
  "templates": [
    {
      "name": "CSS variable",
      "template": "--c: {hex};"
    },
    {
      "name": "café \"q\"",
      "template": "a\nb"
    }
  ]
}
)");
    const auto loaded = app::read_settings(path_);
    EXPECT_EQ(loaded.settings, settings);
    EXPECT_EQ(loaded.message, "");
}

// An older program that saves a newer one's file keeps the members it does not know and the version number.
TEST_F(SettingsFile, NewerMembersSurviveAnOlderSave)
{
    // Both the top-level names and those inside "zeta" are out of alphabetical order, so the text
    // expected below also shows the order in which unknown members are written.
    write(path_, R"({"zeta":{"b":[1,2],"a":null},"version":3,"templates":[{"name":"n","template":"t","mode":"rgb"}],
                    "alpha":true})");
    auto loaded = app::read_settings(path_);
    ASSERT_EQ(loaded.message, "");
    EXPECT_EQ(loaded.settings.version, 3);
    EXPECT_EQ(loaded.settings.panel_tab, "formats");  // missing members take their defaults
    loaded.settings.panel_tab = "palettes";
    ASSERT_EQ(app::write_settings(path_, loaded.settings), app::SaveOutcome::Written);
    // Known members come first in their fixed order, then the unknown top-level ones sorted by
    // name, at the inner level too. The missing "shown_forms" is written as an empty list, and the
    // "mode" inside the template does not come back.
    EXPECT_EQ(contents(path_), R"({
  "version": 3,
  "panel_tab": "palettes",
  "shown_forms": [],
  "templates": [
    {
      "name": "n",
      "template": "t"
    }
  ],
  "alpha": true,
  "zeta": {
    "a": null,
    "b": [
      1,
      2
    ]
  }
}
)");
    EXPECT_EQ(app::read_settings(path_).settings, loaded.settings);
}

// A record the reader would reject is never written, and the file stays as it was.
TEST_F(SettingsFile, UnreadableRecordsAreNotWritten)
{
    ASSERT_EQ(app::write_settings(path_, Settings{}), app::SaveOutcome::Written);
    const std::string before = contents(path_);
    Settings not_utf8, too_large, clashing, not_json;
    // The byte 0xff occurs nowhere in valid UTF-8.
    not_utf8.panel_tab = "\xff";
    // Two texts of half the limit already fill it, so the names and punctuation push the record
    // over.
    too_large.templates.assign(2, {"big", std::string(app::settings_max_bytes / 2, 'x')});
    // Values here are JSON text, hence the inner quotes. The name repeats a known member, and the
    // reader rejects duplicate names.
    clashing.other_members = {{"panel_tab", "\"contrast\""}};
    not_json.other_members = {{"future", "{"}};
    for (const auto& settings : {not_utf8, too_large, clashing, not_json}) {
        EXPECT_EQ(app::write_settings(path_, settings), app::SaveOutcome::Failed);
        EXPECT_EQ(contents(path_), before);
    }
}

TEST_F(SettingsFile, ConcurrentWritesLeaveTheNewest)
{
    constexpr int count = 200;
    std::vector<app::SettingsSaveRequest> requests;
    for (int i = 0; i < count; ++i) {
        Settings settings;
        settings.shown_forms = {"form " + std::to_string(i)};
        // The order of these calls decides which request is newest, not the order of the writes,
        // so they are made before the shuffle.
        requests.push_back(app::make_settings_save_request(settings));  // in order, as where settings change
    }
    std::vector<int> order(count);
    for (int i = 0; i < count; ++i) order[std::size_t(i)] = i;
    // A fixed seed repeats the same start order on each run with the same library.
    std::shuffle(order.begin(), order.end(), std::mt19937(42));

    // Holds every thread until all 200 have arrived, so that the writes overlap instead of
    // following thread creation.
    std::latch start(count);
    std::vector<std::thread> threads;
    // Sized before the threads start, and each thread writes just its own element, so no lock is
    // needed.
    std::vector<app::SaveOutcome> outcomes(count);
    for (int index : order)
        threads.emplace_back([&, index] {
            start.arrive_and_wait();
            outcomes[std::size_t(index)] = app::write_settings(path_, requests[std::size_t(index)]);
        });
    for (auto& thread : threads) thread.join();

    // Only failures are counted: how many requests are written and how many superseded depends on
    // timing.
    EXPECT_EQ(std::count(outcomes.begin(), outcomes.end(), app::SaveOutcome::Failed), 0);
    // The last request made is "form 199", whichever thread ran last.
    EXPECT_EQ(app::read_settings(path_).settings, requests.back().settings);
    // A slow writer of an older request arriving after all of them changes nothing.
    EXPECT_EQ(app::write_settings(path_, requests.front()), app::SaveOutcome::Superseded);
    EXPECT_EQ(app::read_settings(path_).settings, requests.back().settings);
}

TEST(SettingsPath, BesideTheSavedState)
{
    const auto state = app::get_config_path();
    ASSERT_TRUE(state);
    EXPECT_EQ(app::settings_path(), state->parent_path() / "settings.json");
}

#ifndef _WIN32
// Dotfile managers keep links: reading and saving go through one to its target, but a bad file is set aside
// as the link, leaving the target alone.
TEST_F(SettingsFile, LinksAreFollowedAndSetAsideThemselves)
{
    const fs::path dotfiles = dir_->path() / "dotfiles", target = dotfiles / "settings.json";
    fs::create_directory(dotfiles);
    fs::create_symlink(target, path_);
    EXPECT_EQ(app::read_settings(path_).message, "");  // a link to nothing is no file yet
    Settings settings;
    settings.panel_tab = "palettes";
    // The save creates the missing target through the link; replacing the path itself would have
    // left a regular file there, which the next check rules out.
    ASSERT_EQ(app::write_settings(path_, settings), app::SaveOutcome::Written);
    EXPECT_TRUE(fs::is_symlink(path_));
    EXPECT_EQ(app::read_settings(path_).settings, settings);

    // Damages the target directly, so the link at the settings path stays in place for the read to
    // follow.
    write(target, "{oops");
    EXPECT_TRUE(set_aside(app::read_settings(path_), "parse error"));
    EXPECT_TRUE(fs::is_symlink(bad_));
    EXPECT_EQ(contents(target), "{oops");
    // The link has moved to .bad, so this save makes a regular file at the path and no longer
    // reaches the target.
    ASSERT_EQ(app::write_settings(path_, settings), app::SaveOutcome::Written);
    EXPECT_FALSE(fs::is_symlink(path_));
    EXPECT_EQ(contents(target), "{oops");
}
#endif

}  // namespace
