#include <fs/config_dir.h>
#include <fs/replace_file.h>
#include <fs/temp_dir.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#ifndef _WIN32
#include <sys/stat.h>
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
    ASSERT_FALSE(platform::fs::replace_file(path, std::string("first\0binary", 12)));
    EXPECT_EQ(read(path), std::string("first\0binary", 12));
    ASSERT_FALSE(platform::fs::replace_file(path, ""));
    EXPECT_EQ(read(path), "");
    EXPECT_EQ(entries(), 1u);

#ifndef _WIN32
    EXPECT_EQ(mode(path), 0600u);
#endif
}

TEST_F(ReplaceFile, FailureLeavesTheDestinationAndNoLeftovers)
{
    EXPECT_TRUE(platform::fs::replace_file(dir_ / "missing" / "state.json", "x"));
    EXPECT_FALSE(fs::exists(dir_ / "missing"));

    // The destination is a directory: the rename fails after the temporary file was written.
    fs::create_directory(dir_ / "state.json");
    EXPECT_TRUE(platform::fs::replace_file(dir_ / "state.json", "x"));
    EXPECT_TRUE(fs::is_directory(dir_ / "state.json"));
    EXPECT_EQ(entries(), 1u);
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
    ASSERT_EQ(platform::fs::replace_file_from(fresh, source, perms), std::nullopt);
    EXPECT_EQ(read(fresh), std::string("\x7f"
                                       "ELF\0new",
                                       8));
    EXPECT_EQ(mode(fresh), 0755u);

    const fs::path kept = dir_ / "kept";
    std::ofstream(kept) << "old";
    ::chmod(kept.c_str(), 0700);
    ASSERT_EQ(platform::fs::replace_file_from(kept, source, perms), std::nullopt);
    EXPECT_EQ(read(kept).size(), 8u);
    EXPECT_EQ(mode(kept), 0700u);

    fs::create_directory(dir_ / "opt");
    std::ofstream(dir_ / "opt" / "tintwell") << "old";
    fs::create_symlink("opt/tintwell", dir_ / "link");
    ASSERT_EQ(platform::fs::replace_file_from(dir_ / "link", source, perms), std::nullopt);
    EXPECT_TRUE(fs::is_symlink(dir_ / "link"));
    EXPECT_EQ(read(dir_ / "opt" / "tintwell").size(), 8u);

    const std::size_t before = entries();
    const auto missing = platform::fs::replace_file_from(kept, dir_ / "absent", perms);
    ASSERT_TRUE(missing);
    EXPECT_EQ(missing->message.rfind("cannot copy " + (dir_ / "absent").string() + " to ", 0), 0u) << missing->message;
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

}  // namespace
