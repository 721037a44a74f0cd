#pragma once
// Private temporary directories that go away with their owner.

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include <result/result.h>

namespace platform::fs {

// A new, private directory under the system's temporary directory, named the prefix followed by six random
// letters and digits, removed with all its contents when the object ends. While the object lives the
// directory is marked as held by this process, a mark the system drops when the process ends (POSIX: an
// flock on the directory; Windows: a handle to it that does not share deletion).
class TempDir {
public:
    static Result<TempDir> create(const std::string& prefix);

    // Removes directories that create(prefix) made for processes that ended without removing them (killed,
    // crashed): exactly that name pattern, real directories of this user (links are not followed) that no
    // live process holds, whatever their age. Returns what was removed.
    static std::vector<std::filesystem::path> remove_abandoned(const std::string& prefix);

    TempDir(TempDir&& other) noexcept;
    TempDir& operator=(TempDir&& other) noexcept;
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    ~TempDir();

    const std::filesystem::path& path() const { return path_; }

private:
    TempDir(std::filesystem::path path, std::intptr_t hold) : path_(std::move(path)), hold_(hold) {}
    void remove();
    std::filesystem::path path_;
    std::intptr_t hold_ = -1;  // the held descriptor (POSIX) or handle (Windows); -1: none
};

}  // namespace platform::fs
