#pragma once
// Names of the files the updater writes, and messages about them. Paths are never narrowed to the ANSI code
// page, which on Windows cannot name every user profile (C:\Users\José).
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

namespace update {

// Name prefixes of the temporary directories of a download and of an unpacking.
inline constexpr const char* download_dir_prefix = "tintwell-update-";
inline constexpr const char* extract_dir_prefix = "tintwell-extract-";

// `path` as UTF-8 for messages (path::string() throws on Windows for names outside the code page).
std::string path_text(const std::filesystem::path& path);

// "<system error text>: <doing> <path>", e.g. "No space left on device: writing the update archive /tmp/x".
std::string file_error(int code, std::string_view doing, const std::filesystem::path& path);

// file_error for a failed write, with how much had been written: "...: writing /tmp/x (4096 bytes written)".
std::string write_error(int code, std::string_view doing, const std::filesystem::path& path, std::uint64_t written);

// The path a UTF-8 name stands for (a char string is read in the ANSI code page on Windows).
std::filesystem::path path_of_utf8(std::string_view name);

}  // namespace update
