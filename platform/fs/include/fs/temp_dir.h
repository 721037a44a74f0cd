#pragma once
// Private temporary directories that go away with their owner.

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include <result/result.h>

namespace platform::fs {

// A new, private directory under the system's temporary directory, named the prefix followed by six random
// letters and digits, removed with all its contents when the object ends.
class TempDir {
public:
    static Result<TempDir> create(const std::string& prefix);

    // Removes directories that create(prefix) made for a process that was killed before it could remove
    // them: exactly that name pattern, real directories of this user (links are not followed), in which
    // nothing was written for `min_age`, since a live owner's may sit beside them. Returns what was removed.
    static std::vector<std::filesystem::path> remove_stale(const std::string& prefix, std::chrono::seconds min_age);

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

}  // namespace platform::fs
