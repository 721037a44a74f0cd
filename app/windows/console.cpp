// A GUI program has no console of its own: started from one, its results and messages go there.
#include <windows.h>

#include <cstdio>

namespace {

bool leads_somewhere(DWORD which)
{
    HANDLE handle = GetStdHandle(which);
    return handle && handle != INVALID_HANDLE_VALUE && GetFileType(handle) != FILE_TYPE_UNKNOWN;
}

}  // namespace

void attach_parent_console()
{
    // A stream that already leads somewhere (a file, a pipe) keeps it: `tintwell --list-forms > forms.txt`
    // writes the file, and its messages still reach the console.
    const bool output = leads_somewhere(STD_OUTPUT_HANDLE);
    const bool error = leads_somewhere(STD_ERROR_HANDLE);
    if (output && error) return;
    if (!AttachConsole(ATTACH_PARENT_PROCESS)) return;
    std::FILE* ignored = nullptr;
    if (!error) freopen_s(&ignored, "CONOUT$", "w", stderr);
    if (!output) freopen_s(&ignored, "CONOUT$", "w", stdout);
}
