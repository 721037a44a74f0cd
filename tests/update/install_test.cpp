// Unpacking real archives and replacing a stand-in executable. Every failing archive must leave the
// executable byte-for-byte as it was, and no temporary directory may outlive the install.
#include <update/auto_update.h>

#include "test_support.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include <sys/stat.h>

namespace fs = std::filesystem;
using update::install_archive;

namespace {

const std::string kOld = "#!/bin/sh\necho old build\n";

class Install : public ::testing::Test {
 protected:
  void SetUp() override {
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
  void TearDown() override {
    EXPECT_TRUE(fs::is_empty(temp_)) << "a temporary directory was left behind";
    if (previous_tmpdir_)
      ::setenv("TMPDIR", previous_tmpdir_->c_str(), 1);
    else
      ::unsetenv("TMPDIR");
  }
  fs::path source(const std::string& name, const std::string& bytes) {
    fs::path path = scratch_.path() / "src" / name;
    fs::create_directories(path.parent_path());
    test::write_file(path, bytes);
    return path;
  }
  fs::path archive(const std::vector<std::string>& specs) {
    fs::path out = scratch_.path() / ("archive" + std::to_string(count_++) + ".zip");
    test::make_zip(out, specs);
    return out;
  }
  void expect_untouched() {
    EXPECT_EQ(test::read_file(executable_), kOld);
    EXPECT_EQ(fs::status(executable_).permissions(), fs::perms(0750));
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

TEST_F(Install, ReplacesTheExecutableFromEveryCompressionMethod) {
  for (const char* method : {"stored", "deflate", "bzip2", "zstd"}) {
    std::string fresh = std::string("new build packed with ") + method + "\n" + std::string(5000, 'x');
    fs::path file = source(std::string("new-") + method, fresh);
    std::vector<std::string> specs{std::string(method) + ":tintwell:" + file.string()};
    if (std::string(method) != "zstd")
      specs.insert(specs.begin(), {"dir:assets/", std::string(method) + ":assets/icônes/ícono.txt:icon",
                                   std::string(method) + ":README:readme"});
    else
      specs.push_back("zstd:lib/extra.txt:extra");
    auto failed = install_archive(archive(specs), executable_);
    ASSERT_EQ(failed, std::nullopt) << method << ": " << failed.value_or("");
    EXPECT_EQ(test::read_file(executable_), fresh) << method;
    // The replacement keeps the old file's mode, not mkstemp's 0600.
    EXPECT_EQ(fs::status(executable_).permissions(), fs::perms(0750)) << method;
  }
}

TEST_F(Install, FailingArchivesLeaveTheExecutableUntouched) {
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
           {"executable as a symlink", archive({"symlink:tintwell:" + fresh.string()}), "Failed to replace executable"},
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

TEST_F(Install, UnsafeNamesAndLinksWriteNothingOutside) {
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
