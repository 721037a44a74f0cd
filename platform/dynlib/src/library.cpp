// The one place that talks to the system's dynamic loader, one #if per system.
#include <dynlib/library.h>

#ifdef _WIN32
#include <windows.h>
#else
#include <dlfcn.h>
#endif

#include <system_error>

namespace platform::dynlib {
namespace {

#ifdef _WIN32
std::string last_error_text() { return std::system_category().message(int(GetLastError())); }
#else
// dlerror's text is per thread and cleared by reading it; it may be null if nothing set it.
std::string last_error_text()
{
    const char* text = dlerror();
    return text ? text : "unknown error";
}
#endif

}  // namespace

std::string_view this_os(const FileNames& names)
{
#ifdef _WIN32
    return names.windows_name;
#elif defined(__APPLE__)
    return names.macos_name;
#else
    return names.linux_name;
#endif
}

Result<Library> Library::open(std::initializer_list<std::string_view> candidates)
{
    std::string failures;
    for (std::string_view candidate : candidates) {
        std::string name(candidate);
#ifdef _WIN32
        void* handle = reinterpret_cast<void*>(LoadLibraryA(name.c_str()));
#else
        // Local: the library's symbols must not take the place of same-named ones elsewhere in the process.
        void* handle = dlopen(name.c_str(), RTLD_NOW | RTLD_LOCAL);
#endif
        if (handle) return Library(handle, std::move(name));
        if (!failures.empty()) failures += "; ";
        failures += "could not load " + name + ": " + last_error_text();
    }
    if (failures.empty()) failures = "no library name to load";
    return Error{std::move(failures)};
}

Result<void*> Library::resolve(const char* symbol) const
{
#ifdef _WIN32
    void* address = reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(handle_), symbol));
#else
    void* address = dlsym(handle_, symbol);
#endif
    if (!address) return Error{name_ + " has no symbol " + symbol};
    return address;
}

Result<void> first_error(std::initializer_list<Result<void>> results)
{
    for (const Result<void>& result : results)
        if (!result.ok()) return result;
    return {};
}

}  // namespace platform::dynlib
