#pragma once
// A shared library opened at run time, and typed access to its functions.

#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>

#include <result/result.h>

// Windows builds link these libraries into the executable, since an update replaces the executable alone:
// there TW_DYNLIB_BIND takes the linked function itself and load() opens nothing. Elsewhere it looks the
// symbol up in the loaded library.
#ifdef _WIN32
#define TW_DYNLIB_LINKED 1
#define TW_DYNLIB_BIND(library, target, symbol) ((void)(library), (target) = &::symbol, ::platform::Result<void>{})
#else
#define TW_DYNLIB_BIND(library, target, symbol) (library).bind((target), #symbol)
#endif

namespace platform::dynlib {

// One library's file name on each system the picker ships for; its ABI version is part of the name.
struct FileNames {
    std::string_view linux_name;
    std::string_view macos_name;
    std::string_view windows_name;
};

// The name for the system this was built for.
std::string_view this_os(const FileNames& names);

class Library {
public:
    // The first candidate that loads wins. A loaded library stays loaded until the process exits: the
    // function pointers taken from it may be held anywhere.
    static Result<Library> open(std::initializer_list<std::string_view> candidates);

    // The functions linked into the executable (TW_DYNLIB_LINKED builds).
    static Library linked() { return Library(nullptr, "the executable"); }

    // The file name that loaded.
    const std::string& name() const { return name_; }

    // Points `target` at the function `symbol`; `target` is left untouched when it is missing. F is the
    // function's real type (take it from the library's header with decltype), which the loader cannot check.
    template <class F>
    Result<void> bind(F*& target, const char* symbol) const
    {
        static_assert(std::is_function_v<F>, "bind a function pointer");
        Result<void*> found = resolve(symbol);
        if (!found) return found.error();
        target = reinterpret_cast<F*>(*found);
        return {};
    }

private:
    Library(void* handle, std::string name) : handle_(handle), name_(std::move(name)) {}
    Result<void*> resolve(const char* symbol) const;

    void* handle_;
    std::string name_;
};

// The first error among several binds, so a table of them reads as one list.
Result<void> first_error(std::initializer_list<Result<void>> results);

// Opens the library named for this system and fills a Table of its functions with `fill(library, table)`,
// which returns the first bind error.
template <class Table, class Fill>
Result<Table> load(const FileNames& names, Fill fill)
{
#ifdef TW_DYNLIB_LINKED
    (void)names;
    Result<Library> library = Library::linked();
#else
    Result<Library> library = Library::open({this_os(names)});
    if (!library) return library.error();
#endif
    Table table;
    if (Result<void> filled = fill(*library, table); !filled.ok()) return filled.error();
    return table;
}

}  // namespace platform::dynlib
