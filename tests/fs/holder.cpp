// Stands in for another live process that holds what it made, for the sweep tests:
//   holder dir <prefix>          creates a temporary directory, prints its path, holds it until stdin ends
//   holder replace <dest> <src>  replaces <dest> with a copy of <src> (a FIFO keeps the copy going, held)
//   holder hold <file>           (Windows) creates <file> open as a replacement keeps its temporary, prints
//                                "held", holds it until stdin ends
#include <fs/replace_file.h>
#include <fs/temp_dir.h>

#include <cstdio>
#include <iostream>
#include <string>

#ifdef _WIN32
#include <windows.h>
#endif

int main(int argc, char** argv)
{
    const std::string mode = argc > 1 ? argv[1] : "";
    if (mode == "dir" && argc == 3) {
        auto dir = platform::fs::TempDir::create(argv[2]);
        if (!dir) return 1;
        std::cout << dir->path().string() << std::endl;
        for (std::string line; std::getline(std::cin, line);) {}
        return 0;
    }
#ifdef _WIN32
    if (mode == "hold" && argc == 3) {
        HANDLE file = CreateFileW(std::filesystem::path(argv[2]).c_str(), GENERIC_WRITE | DELETE, 0, nullptr,
                                  CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file == INVALID_HANDLE_VALUE) return 1;
        std::cout << "held" << std::endl;
        for (std::string line; std::getline(std::cin, line);) {}
        CloseHandle(file);
        return 0;
    }
#else
    if (mode == "replace" && argc == 4)
        return platform::fs::replace_file_from(argv[2], argv[3], std::filesystem::perms(0755)).ok() ? 0 : 1;
#endif
    return 2;
}
