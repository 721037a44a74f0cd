/*
 * Opens a native path for binary writing, emptying any existing file; null on failure.
 */
#include "fs/write_file.h"

namespace platform::fs {

std::FILE* open_for_writing(const std::filesystem::path& path)
{
#if defined(_WIN32)
    return _wfopen(path.c_str(), L"wb");
#else
    return std::fopen(path.c_str(), "wb");
#endif
}

}  // namespace platform::fs
