// Linked into every test program of the Windows build. A crash ends the program at once with the
// exception's code as its status: left unhandled, Wine starts its crash debugger, which holds the
// process until the test's timeout (and CTest's repeats) instead of failing it.
#include <windows.h>

#include <cstdio>

namespace {

LONG WINAPI report_and_exit(EXCEPTION_POINTERS* exception)
{
    const EXCEPTION_RECORD* record = exception->ExceptionRecord;
    std::fprintf(stderr, "crashed: exception 0x%08lx at %p in thread %lu\n",
                 static_cast<unsigned long>(record->ExceptionCode), record->ExceptionAddress,
                 static_cast<unsigned long>(GetCurrentThreadId()));
    std::fflush(stderr);
    return EXCEPTION_EXECUTE_HANDLER;
}

const bool installed = (SetUnhandledExceptionFilter(report_and_exit), true);

}  // namespace
