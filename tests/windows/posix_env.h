#pragma once
// The POSIX environment calls the test suites use, on Windows' C runtime. Windows test builds include this
// header first (cmake/Testing.cmake).
#ifdef _WIN32
#include <stdlib.h>
#include <string.h>

#include <string>
#include <utility>

// The process environment that child processes inherit; the C runtime's own copy is not always passed on.
extern "C" __declspec(dllimport) int __stdcall SetEnvironmentVariableW(const wchar_t* name, const wchar_t* value);

namespace tw_posix_env {

inline std::wstring widen(const char* text)
{
    std::wstring out(strlen(text), L'\0');
    out.resize(mbstowcs(out.data(), text, out.size()));
    return out;
}

// TMPDIR is POSIX's name for the temporary folder; Windows' GetTempPath reads TMP, then TEMP. Unsetting
// TMPDIR gives them back the values they had before the first change.
inline void follow_tmpdir(const char* name, const wchar_t* value)
{
    if (strcmp(name, "TMPDIR") != 0) return;
    static const std::wstring tmp = _wgetenv(L"TMP") ? _wgetenv(L"TMP") : L"";
    static const std::wstring temp = _wgetenv(L"TEMP") ? _wgetenv(L"TEMP") : L"";
    const std::pair<const wchar_t*, const wchar_t*> variables[] = {{L"TMP", tmp.c_str()}, {L"TEMP", temp.c_str()}};
    for (const auto& [variable, before] : variables) {
        const wchar_t* set = value ? value : before;
        SetEnvironmentVariableW(variable, *set ? set : nullptr);
        _wputenv_s(variable, set);
    }
}

}  // namespace tw_posix_env

// Paths are wide on Windows (std::filesystem::path::c_str()).
inline int setenv(const char* name, const wchar_t* value, int overwrite)
{
    if (!overwrite && getenv(name)) return 0;
    tw_posix_env::follow_tmpdir(name, value);
    const std::wstring wide = tw_posix_env::widen(name);
    SetEnvironmentVariableW(wide.c_str(), *value ? value : nullptr);
    return _wputenv_s(wide.c_str(), value);
}

inline int setenv(const char* name, const char* value, int overwrite)
{
    return setenv(name, tw_posix_env::widen(value).c_str(), overwrite);
}

// An empty value removes the variable from the environment.
inline int unsetenv(const char* name)
{
    tw_posix_env::follow_tmpdir(name, nullptr);
    const std::wstring wide = tw_posix_env::widen(name);
    SetEnvironmentVariableW(wide.c_str(), nullptr);
    return _wputenv_s(wide.c_str(), L"");
}
#endif
