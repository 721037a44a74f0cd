#pragma once
#include <filesystem>
#include <optional>
#include <string>
#include <variant>

namespace platform::exe {

// A new, private directory under the system's temporary directory, removed with all its contents
// when the object ends.
class TempDir {
 public:
  static std::variant<TempDir, std::string> create(const std::string& prefix);

  TempDir(TempDir&& other) noexcept;
  TempDir& operator=(TempDir&& other) noexcept;
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  ~TempDir();

  const std::filesystem::path& path() const { return path_; }

 private:
  explicit TempDir(std::filesystem::path path) : path_(std::move(path)) {}
  void remove();
  std::filesystem::path path_;
};

}  // namespace platform::exe
