#pragma once
// The self-update flow: find a newer build on the version server, download it, check its digest,
// unpack it and put the new executable in place of the running one.
#include <tintwell/version.h>
#include <update/status.h>
#include <update/version_server_client.h>

#include <semver/semver.h>

#include <asio/awaitable.hpp>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace update {

// Awaited before the flow goes on.
using StatusCallback = std::function<asio::awaitable<void>(UpdateStatus)>;

// The version server's base URL this build was configured with (CMake TINTWELL_VERSION_SERVER_URL).
std::string default_version_server_url();

struct UpdaterSettings {
    std::string base_url = default_version_server_url();
    std::shared_ptr<const platform::http::Client> http;  // null: default settings
    platform::semver::Version current_version{
        tintwell::version_major, tintwell::version_minor, tintwell::version_patch, {}, {}};
    // The file to replace; unset: the running executable. Tests point it at a copy of a test program.
    std::optional<std::filesystem::path> executable_path;
    // The pause after UpToDate and Error before Idle (only when a callback is given).
    std::chrono::milliseconds pause{2000};
};

class AutoUpdater {
public:
    static constexpr const char* application_name = "tintwell";

    // Client for the configured server, no API key, default HTTP client; current version: the project's.
    static AutoUpdater create();
    explicit AutoUpdater(UpdaterSettings settings);

    static std::string get_platform_string();

    // The operations below are tasks on a platform::runtime::Runtime; the updater must outlive them.

    // Runs the whole flow; failures end as an Error status followed by Idle, never escape.
    asio::awaitable<void> check_and_install_updates_with_callback(std::optional<StatusCallback> callback) const;

    // Downloads, verifies, writes and installs one version. Returns an error message on failure.
    asio::awaitable<platform::Result<void>>
    download_and_install_update_with_callback(VersionResponse record, platform::semver::Version version,
                                              std::optional<StatusCallback> callback) const;

    // Unpacks the archive and replaces the executable (on every OS, despite the name). Runs on the
    // blocking pool. Replacements are serialised process-wide: a second concurrent install waits for
    // the first to finish, then installs its own archive.
    asio::awaitable<platform::Result<void>> install_windows(std::filesystem::path archive) const;

    const VersionServerClient& client() const { return client_; }

private:
    asio::awaitable<void> check_and_install(const std::optional<StatusCallback>& callback) const;

    VersionServerClient client_;
    UpdaterSettings settings_;
};

// Whether an archive entry name may be written under the extraction directory: relative, no ".."
// part (also none hidden behind "\" or a drive prefix), no ':' (drives, alternate data streams)
// and no part that Windows opens as a device (CON, NUL, COM1.txt, ...).
bool is_safe_entry_name(std::string_view name);

// An executable that unpacks to more than this is refused (a small archive can expand without end).
inline constexpr std::uint64_t max_unpacked_bytes = std::uint64_t(512) << 20;

// The install step without the runtime: unpacks the entry named like `executable` directly in the
// archive's root, and only that entry, then replaces `executable` with it. The causes behind
// "Failed to replace executable" are logged at error level.
platform::Result<void> install_archive(const std::filesystem::path& archive, const std::filesystem::path& executable,
                                       std::uint64_t max_unpacked = max_unpacked_bytes);

}  // namespace update
