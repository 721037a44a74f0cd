// A GUI program has no console of its own: started from one, its messages to standard error go there.
#include <windows.h>

#include <cstdio>

void attach_parent_console()
{
    // Standard error already leads somewhere (a file, a pipe): keep it.
    HANDLE existing = GetStdHandle(STD_ERROR_HANDLE);
    if (existing && existing != INVALID_HANDLE_VALUE && GetFileType(existing) != FILE_TYPE_UNKNOWN) return;
    if (!AttachConsole(ATTACH_PARENT_PROCESS)) return;
    std::FILE* ignored = nullptr;
    freopen_s(&ignored, "CONOUT$", "w", stderr);
    freopen_s(&ignored, "CONOUT$", "w", stdout);
}
