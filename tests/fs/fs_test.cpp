#include <fs/config_dir.h>
#include <fs/replace_file.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <sys/stat.h>

namespace {

namespace fs = std::filesystem;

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
        if (value) ::setenv(name, value, 1);
        else ::unsetenv(name);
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

class ReplaceFile : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::string pattern = (fs::temp_directory_path() / "tintwell-fs-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        dir_ = pattern;
    }
    void TearDown() override { fs::remove_all(dir_); }

    static std::string read(const fs::path& path)
    {
        std::ifstream file(path, std::ios::binary);
        return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
    }
    std::size_t entries() const
    {
        return std::size_t(std::distance(fs::directory_iterator(dir_), fs::directory_iterator()));
    }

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

    struct stat info {};
    ASSERT_EQ(::stat(path.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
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

}  // namespace
