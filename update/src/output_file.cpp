/*
 * Converts paths to and from UTF-8 and builds error messages on that: write_error extends
 * file_error, which prints its path through path_text.
 */
#include "output_file.h"

#include <cstring>

namespace update {

std::string path_text(const std::filesystem::path& path)
{
    // u8string() yields char8_t, which std::string does not accept directly, hence the copy by
    // iterators.
    std::u8string text = path.u8string();
    return std::string(text.begin(), text.end());
}

std::string file_error(int code, std::string_view doing, const std::filesystem::path& path)
{
    return std::string(std::strerror(code)) + ": " + std::string(doing) + " " + path_text(path);
}

std::string write_error(int code, std::string_view doing, const std::filesystem::path& path, std::uint64_t written)
{
    return file_error(code, doing, path) + " (" + std::to_string(written) + " bytes written)";
}

std::filesystem::path path_of_utf8(std::string_view name)
{
    return std::filesystem::path(std::u8string(name.begin(), name.end()));
}

}  // namespace update
