#pragma once
// The per-user configuration directory of an application, by each platform's convention.

#include <filesystem>
#include <optional>
#include <string_view>

namespace platform::fs {

// Linux and other Unix: $XDG_CONFIG_HOME/<application> when that variable holds an absolute path, else
// $HOME/.config/<application>. Windows: {RoamingAppData}\<organization>\<application>\config. macOS:
// ~/Library/Application Support/<qualifier>.<organization>.<application>. Nothing when the platform names no
// home or profile directory. The directory is not created.
std::optional<std::filesystem::path> config_dir(std::string_view qualifier, std::string_view organization,
                                                std::string_view application);

}  // namespace platform::fs
