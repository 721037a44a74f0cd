#include <update/auto_update.h>

#include <exe/executable.h>
#include <exe/temp_dir.h>
#include <zip/reader.h>

#include "output_file.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <mutex>

namespace fs = std::filesystem;

namespace update {
namespace {

// Serialises replacements of the executable within this process.
std::mutex& install_guard() {
  static std::mutex guard;
  return guard;
}

std::optional<std::string> write_entry(platform::zip::Reader& reader, const fs::path& target) {
  std::error_code error;
  fs::create_directories(target.parent_path(), error);
  if (error) return error.message();
  std::FILE* file = open_for_writing(target);
  if (!file) return std::string(std::strerror(errno)) + ": " + path_text(target);
  auto failed = reader.read_data([file](std::span<const std::byte> chunk) -> std::optional<platform::zip::Error> {
    if (std::fwrite(chunk.data(), 1, chunk.size(), file) != chunk.size())
      return platform::zip::Error{std::strerror(errno)};
    return std::nullopt;
  });
  int close_result = std::fclose(file);
  if (failed) return failed->message;
  if (close_result != 0) return std::string(std::strerror(errno));
  return std::nullopt;
}

// Windows opens the device, not a file, for these names in any directory and with any extension
// ("nul.txt", "Com1.dll").
bool is_windows_device_name(std::string_view part) {
  std::string_view stem = part.substr(0, part.find('.'));
  while (!stem.empty() && stem.back() == ' ') stem.remove_suffix(1);
  std::string upper(stem);
  for (char& c : upper)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  if (upper == "CON" || upper == "PRN" || upper == "AUX" || upper == "NUL") return true;
  if (upper.size() < 4 || (upper.compare(0, 3, "COM") != 0 && upper.compare(0, 3, "LPT") != 0)) return false;
  std::string_view number = std::string_view(upper).substr(3);
  // Windows also reserves the superscript digits one to three (UTF-8 bytes spelled out: narrow
  // literals are not UTF-8 with every compiler).
  return (number.size() == 1 && number[0] >= '0' && number[0] <= '9') || number == "\xC2\xB9" ||
         number == "\xC2\xB2" || number == "\xC2\xB3";
}

}  // namespace

bool is_safe_entry_name(std::string_view name) {
  if (name.empty() || name.front() == '/' || name.front() == '\\') return false;
  // A ':' makes a drive prefix ("C:x") or names an alternate data stream ("tintwell.exe:payload").
  if (name.find(':') != std::string_view::npos) return false;
  std::size_t start = 0;
  while (start <= name.size()) {
    std::size_t end = name.find_first_of("/\\", start);
    if (end == std::string_view::npos) end = name.size();
    std::string_view part = name.substr(start, end - start);
    if (part == ".." || is_windows_device_name(part)) return false;
    start = end + 1;
  }
  return true;
}

std::optional<std::string> install_archive(const fs::path& archive, const fs::path& executable) {
  std::lock_guard lock(install_guard());

  auto created = platform::exe::TempDir::create("tintwell-extract-");
  if (auto* failure = std::get_if<std::string>(&created)) return *failure;
  const platform::exe::TempDir& extraction = std::get<platform::exe::TempDir>(created);

  auto opened = platform::zip::Reader::open(archive);
  if (auto* failure = std::get_if<platform::zip::Error>(&opened)) return failure->message;
  auto& reader = std::get<platform::zip::Reader>(opened);

  while (true) {
    auto next = reader.next();
    if (std::holds_alternative<platform::zip::End>(next)) break;
    if (auto* failure = std::get_if<platform::zip::Error>(&next)) return failure->message;
    const auto& entry = std::get<platform::zip::Entry>(next);
    if (!is_safe_entry_name(entry.name)) continue;
    fs::path target = extraction.path() / path_of_utf8(entry.name);
    if (entry.name.back() == '/' || entry.type == platform::zip::EntryType::Directory) {
      std::error_code error;
      fs::create_directories(target, error);
      if (error) return error.message();
      continue;
    }
    // A link would let a later entry write outside the extraction directory, and devices have no
    // business in an update: only regular files are written.
    if (entry.type != platform::zip::EntryType::File) continue;
    if (auto failure = write_entry(reader, target)) return failure;
  }

  fs::path name = executable.filename();
  if (name.empty()) return std::string("Cannot determine executable name");
  fs::path replacement = extraction.path() / name;
  std::error_code error;
  if (!fs::is_regular_file(replacement, error)) return std::string("Failed to replace executable");
  if (platform::exe::replace_executable(executable, replacement)) return std::string("Failed to replace executable");
  fs::remove(replacement, error);
  if (error) return error.message();
  return std::nullopt;
}

}  // namespace update
