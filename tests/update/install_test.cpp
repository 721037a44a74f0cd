// Unpacking real archives and replacing a stand-in executable. Every failing archive must leave the
// executable byte-for-byte as it was, and no temporary directory may outlive the install.
#include <update/auto_update.h>

#include "test_support.h"

#include <gtest/gtest.h>
#include <spdlog/sinks/ostream_sink.h>
#include <spdlog/spdlog.h>

#include <cstdlib>
#include <sstream>

#ifndef _WIN32
#include <grp.h>
#include <pwd.h>
#endif
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// The message of a failed install, nothing when it succeeded.
std::optional<std::string> install_archive(const fs::path& archive, const fs::path& executable,
                                           std::uint64_t max_unpacked = update::max_unpacked_bytes)
{
    auto installed = update::install_archive(archive, executable, max_unpacked);
    return installed.ok() ? std::nullopt : std::optional(installed.error().message);
}

const std::string kOld = "#!/bin/sh\necho old build\n";

class Install : public ::testing::Test {
protected:
    void SetUp() override
    {
        temp_ = scratch_.path() / "tmp";
        fs::create_directories(temp_);
        const char* previous = std::getenv("TMPDIR");
        previous_tmpdir_ = previous ? std::optional<std::string>(previous) : std::nullopt;
        ::setenv("TMPDIR", temp_.c_str(), 1);
        fs::create_directories(scratch_.path() / "app");
        executable_ = scratch_.path() / "app" / "tintwell";
        test::write_file(executable_, kOld);
        fs::permissions(executable_, fs::perms(0750));
    }
    void TearDown() override
    {
        EXPECT_TRUE(fs::is_empty(temp_)) << "a temporary directory was left behind";
        if (previous_tmpdir_)
            ::setenv("TMPDIR", previous_tmpdir_->c_str(), 1);
        else
            ::unsetenv("TMPDIR");
    }
    fs::path source(const std::string& name, const std::string& bytes)
    {
        fs::path path = scratch_.path() / "src" / name;
        fs::create_directories(path.parent_path());
        test::write_file(path, bytes);
        return path;
    }
    fs::path archive(const std::vector<std::string>& entries)
    {
        fs::path out = scratch_.path() / ("archive" + std::to_string(count_++) + ".zip");
        test::make_zip(out, entries);
        return out;
    }
    void expect_untouched()
    {
        EXPECT_EQ(test::read_file(executable_), kOld);
#ifndef _WIN32  // Windows keeps no permission bits
        EXPECT_EQ(fs::status(executable_).permissions(), fs::perms(0750));
#endif
        for (const auto& entry : fs::directory_iterator(executable_.parent_path()))
            EXPECT_EQ(entry.path(), executable_) << "stray file beside the executable";
    }

    test::Scratch scratch_;
    fs::path temp_;
    fs::path executable_;
    std::optional<std::string> previous_tmpdir_;
    int count_ = 0;
};

}  // namespace

TEST_F(Install, ReplacesTheExecutableFromEveryCompressionMethod)
{
    for (const char* method : {"stored", "deflate", "bzip2", "zstd"}) {
        std::string fresh = std::string("new build packed with ") + method + "\n" + std::string(5000, 'x');
        fs::path file = source(std::string("new-") + method, fresh);
        std::vector<std::string> entries{std::string(method) + ":tintwell:" + file.string()};
        if (std::string(method) != "zstd")
            entries.insert(entries.begin(), {"dir:assets/", std::string(method) + ":assets/icônes/ícono.txt:icon",
                                             std::string(method) + ":README:readme"});
        else
            entries.push_back("zstd:lib/extra.txt:extra");
        auto failed = install_archive(archive(entries), executable_);
        ASSERT_EQ(failed, std::nullopt) << method << ": " << failed.value_or("");
        EXPECT_EQ(test::read_file(executable_), fresh) << method;
#ifndef _WIN32
        // The replacement keeps the old file's mode, not mkstemp's 0600.
        EXPECT_EQ(fs::status(executable_).permissions(), fs::perms(0750)) << method;
#endif
    }
}

TEST_F(Install, FailingArchivesLeaveTheExecutableUntouched)
{
    fs::path fresh = source("fresh", "new build");
    fs::path good = archive({"deflate:tintwell:" + fresh.string(), "deflate:other:" + std::string(20000, 'y')});
    std::string bytes = test::read_file(good);

    fs::path truncated = scratch_.path() / "truncated.zip";
    test::write_file(truncated, bytes.substr(0, bytes.size() / 2));
    fs::path garbage = scratch_.path() / "garbage.zip";
    test::write_file(garbage, "this is not a zip archive at all");
    fs::path empty = scratch_.path() / "empty.zip";
    test::write_file(empty, "");
    // Flip a byte inside the stored data: the CRC check must fail the install, not just warn.
    fs::path stored = archive({"stored:tintwell:" + fresh.string()});
    std::string corrupt_bytes = test::read_file(stored);
    corrupt_bytes[corrupt_bytes.find("new build")] = 'N';
    fs::path corrupt = scratch_.path() / "corrupt.zip";
    test::write_file(corrupt, corrupt_bytes);

    struct Case {
        const char* what;
        fs::path archive;
        std::string message;  // exact, or "" for any reader error
    };
    for (const Case& c : std::vector<Case>{
             {"truncated", truncated, ""},
             {"not a zip", garbage, ""},
             {"empty file", empty, ""},
             {"bad crc", corrupt, ""},
             {"missing archive", scratch_.path() / "absent.zip", ""},
             {"no executable", archive({"stored:other:" + fresh.string()}), "Failed to replace executable"},
             {"executable only in a sub-directory", archive({"stored:bin/tintwell:" + fresh.string()}),
              "Failed to replace executable"},
             {"executable as a directory", archive({"dir:tintwell/", "stored:tintwell/x:y"}),
              "Failed to replace executable"},
             {"executable as a symlink", archive({"symlink:tintwell:" + fresh.string()}),
              "Failed to replace executable"},
             {"executable behind ..", archive({"stored:../app/tintwell:" + fresh.string()}),
              "Failed to replace executable"},
         }) {
        auto failed = install_archive(c.archive, executable_);
        ASSERT_TRUE(failed.has_value()) << c.what;
        if (c.message.empty())
            EXPECT_FALSE(failed->empty()) << c.what;
        else
            EXPECT_EQ(*failed, c.message) << c.what;
        expect_untouched();
    }
    EXPECT_EQ(install_archive(good, scratch_.path() / ""), "Cannot determine executable name");
}

TEST_F(Install, UnsafeNamesAndLinksWriteNothingOutside)
{
    fs::path outside = scratch_.path() / "outside";
    fs::create_directories(outside);
    fs::path fresh = source("fresh", "new build");
    fs::path slipped = archive({
        "stored:../slip-relative:x",
        "stored:" + (outside / "slip-absolute").string() + ":x",
        "stored:a/../../slip-nested:x",
        "symlink:escape:" + outside.string(),
        "stored:escape/through-link:x",
        "deflate:tintwell:" + fresh.string(),
    });
    ASSERT_EQ(install_archive(slipped, executable_), std::nullopt);
    EXPECT_EQ(test::read_file(executable_), "new build");
    EXPECT_TRUE(fs::is_empty(outside));
    EXPECT_FALSE(fs::exists(scratch_.path() / "slip-relative"));
    EXPECT_FALSE(fs::exists(scratch_.path() / "slip-nested"));
}

TEST_F(Install, UnpacksOnlyTheExecutable)
{
    fs::path fresh = source("fresh", "new build");
    // Entries that could not all be unpacked (a file and a folder of one name, a damaged entry): none
    // of them is needed, so none of them stops the install.
    fs::path stored = archive({"stored:notes:" + std::string(3000, 'n'), "stored:tintwell:" + fresh.string()});
    std::string damaged_bytes = test::read_file(stored);
    damaged_bytes[damaged_bytes.find("nnnn")] = 'N';
    fs::path damaged = scratch_.path() / "damaged.zip";
    test::write_file(damaged, damaged_bytes);
    for (const fs::path& with_junk :
         {archive({"stored:x:file", "stored:x/y:inside a file", "deflate:tintwell:" + fresh.string()}),
          archive({"stored:./tintwell:" + fresh.string(), "dir:x/", "stored:x:not a folder"}), damaged}) {
        ASSERT_EQ(install_archive(with_junk, executable_), std::nullopt) << with_junk;
        EXPECT_EQ(test::read_file(executable_), "new build");
        test::write_file(executable_, kOld);
    }
}

TEST_F(Install, StopsAtTheUnpackedSizeLimit)
{
    constexpr std::uint64_t limit = 1 << 20;
    struct Case {
        std::uint64_t size;
        bool installed;
    };
    for (const Case& c : {Case{limit, true}, Case{limit + 1, false}}) {
        // Compresses to a few kilobytes, as a bomb would.
        fs::path big = source("big", std::string(c.size, 'x'));
        auto failed = install_archive(archive({"deflate:tintwell:" + big.string()}), executable_, limit);
        if (c.installed) {
            EXPECT_EQ(failed, std::nullopt);
            EXPECT_EQ(fs::file_size(executable_), c.size);
            test::write_file(executable_, kOld);
#ifdef _WIN32
            // Windows keeps the replaced file as "<name>.old" until a later run removes it.
            EXPECT_TRUE(fs::remove(fs::path(executable_) += ".old"));
#endif
        } else {
            EXPECT_EQ(failed, "The update's executable unpacks to more than 1 MiB; refusing to unpack it");
            expect_untouched();
        }
    }
    EXPECT_EQ(update::max_unpacked_bytes, std::uint64_t(512) << 20);
}

TEST_F(Install, FailedReplacementLogsItsCause)
{
    std::ostringstream log;
    auto previous = spdlog::default_logger();
    spdlog::set_default_logger(
        std::make_shared<spdlog::logger>("install", std::make_shared<spdlog::sinks::ostream_sink_mt>(log)));
    fs::path fresh = source("fresh", "new build");
    fs::path nowhere = scratch_.path() / "missing" / "tintwell";
    struct Case {
        fs::path archive;
        fs::path executable;
        std::string cause;
    };
    for (const Case& c : std::vector<Case>{
             {archive({"stored:bin/tintwell:" + fresh.string()}), executable_,
              "Failed to replace executable: the archive has no file named tintwell at its root"},
             {archive({"stored:tintwell:" + fresh.string()}), nowhere,
              "Failed to replace executable: cannot create a file beside " + nowhere.string() + ": "},
         }) {
        log.str("");
        EXPECT_EQ(install_archive(c.archive, c.executable), "Failed to replace executable");
        EXPECT_NE(log.str().find("[error] " + c.cause), std::string::npos) << log.str();
    }
    spdlog::set_default_logger(previous);
    expect_untouched();
}

#ifndef _WIN32
// An installed program keeps its owner, group and mode: root updating a program that belongs to another
// user leaves it that user's. (An ordinary user can only replace files it may write anyway.)
TEST_F(Install, KeepsTheOwnerGroupAndMode)
{
    if (::geteuid() != 0) GTEST_SKIP() << "only root may give a file to another user";
    const passwd* nobody = ::getpwnam("nobody");
    const group* nogroup = ::getgrnam("nogroup");
    ASSERT_TRUE(nobody && nogroup);
    for (unsigned mode : {0750u, 04755u}) {
        ASSERT_EQ(::chown(executable_.c_str(), nobody->pw_uid, nogroup->gr_gid), 0);
        ASSERT_EQ(::chmod(executable_.c_str(), mode), 0);
        const std::string fresh = "new build " + std::to_string(mode);
        auto failed = install_archive(archive({"deflate:tintwell:" + source("new", fresh).string()}), executable_);
        ASSERT_EQ(failed, std::nullopt) << failed.value_or("");
        EXPECT_EQ(test::read_file(executable_), fresh);
        struct stat info {};
        ASSERT_EQ(::stat(executable_.c_str(), &info), 0);
        EXPECT_EQ(info.st_uid, nobody->pw_uid) << std::oct << mode;
        EXPECT_EQ(info.st_gid, nogroup->gr_gid) << std::oct << mode;
        EXPECT_EQ(info.st_mode & 07777, mode) << std::oct << mode;
    }
}
#endif
