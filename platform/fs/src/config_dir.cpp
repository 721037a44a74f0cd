/*
 * Composes the path from environment variables or the Windows known-folder lookup and creates
 * nothing; the Unix-like branches share a helper that treats unusable values as unset.
 */
#include "fs/config_dir.h"

#include <cstdlib>
#include <string>

#if defined(_WIN32)
#include <shlobj.h>
#include <windows.h>
#endif

namespace platform::fs {
namespace {

[[maybe_unused]] std::optional<std::filesystem::path> absolute_env(const char* name)
{
    const char* value = std::getenv(name);
    // An empty XDG_CONFIG_HOME counts as unset, so the lookup goes on to HOME.
    if (value == nullptr || *value == '\0') return std::nullopt;
    std::filesystem::path path(value);
    // A relative value such as "conf" would make the result depend on the working directory.
    if (!path.is_absolute()) return std::nullopt;
    return path;
}

}  // namespace

std::optional<std::filesystem::path> config_dir([[maybe_unused]] std::string_view qualifier,
                                                [[maybe_unused]] std::string_view organization,
                                                std::string_view application)
{
#if defined(_WIN32)
    PWSTR folder = nullptr;
    if (SHGetKnownFolderPath(FOLDERID_RoamingAppData, 0, nullptr, &folder) != S_OK) {
        // The buffer is the caller's to free even after a failure; null is accepted.
        CoTaskMemFree(folder);
        return std::nullopt;
    }
    // The path copies the string, so the buffer can be freed next.
    std::filesystem::path base(folder);
    CoTaskMemFree(folder);
    return base / std::filesystem::path(organization) / std::filesystem::path(application) / "config";
#elif defined(__APPLE__)
    const auto home = absolute_env("HOME");
    if (!home) return std::nullopt;
    std::string bundle;
    // "org", "Acme", "App" give "org.Acme.App"; an empty qualifier leaves a leading dot.
    bundle.append(qualifier).append(".").append(organization).append(".").append(application);
    return *home / "Library" / "Application Support" / bundle;
#else
    if (const auto xdg = absolute_env("XDG_CONFIG_HOME")) return *xdg / std::filesystem::path(application);
    const auto home = absolute_env("HOME");
    if (!home) return std::nullopt;
    // An absolute application would replace everything to its left.
    return *home / ".config" / std::filesystem::path(application);
#endif
}

}  // namespace platform::fs
