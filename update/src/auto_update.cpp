#include <update/auto_update.h>

#include <exe/executable.h>
#include <fs/replace_file.h>
#include <fs/temp_dir.h>
#include <fs/write_file.h>
#include <runtime/runtime.h>
#include <sha256/sha256.h>

#include "output_file.h"

#include <spdlog/spdlog.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <span>

#ifndef TINTWELL_VERSION_SERVER_URL
#define TINTWELL_VERSION_SERVER_URL "https://versions.tintwell.app"
#endif

namespace fs = std::filesystem;

namespace update {
namespace {

asio::awaitable<void> report(const std::optional<StatusCallback>& callback, const UpdateStatus& status)
{
    if (!callback || !*callback) co_return;
    asio::awaitable<void> call = (*callback)(status);
    co_await std::move(call);
}

// Reports Error, then Idle after the pause (the pause only when someone is watching).
asio::awaitable<void> fail(const std::optional<StatusCallback>& callback, std::chrono::milliseconds delay,
                           std::string message)
{
    if (!callback || !*callback) co_return;
    UpdateStatus failed = UpdateStatus::error(std::move(message));
    co_await report(callback, failed);
    co_await platform::runtime::sleep(delay);
    UpdateStatus idle = UpdateStatus::idle();
    co_await report(callback, idle);
}

// Past this an archive is not worth the disk it would fill: builds are a few megabytes.
constexpr std::uint64_t max_archive_bytes = std::uint64_t(1) << 30;

// The downloaded archive as it lands on disk: written and hashed chunk by chunk, never held whole.
// Used by one blocking job at a time.
class ArchiveWriter {
public:
    explicit ArchiveWriter(fs::path path) : path_(std::move(path)) {}
    ~ArchiveWriter()
    {
        if (file_) std::fclose(file_);
    }

    bool open()
    {
        file_ = platform::fs::open_for_writing(path_);
        if (!file_) {
            failure_ = file_error(errno, "cannot create the update archive", path_);
            return false;
        }
        return true;
    }
    bool write(std::span<const std::byte> chunk)
    {
        if (written_ + chunk.size() > max_archive_bytes) {
            failure_ = "The update archive is larger than " + std::to_string(max_archive_bytes >> 20) + " MiB";
            return false;
        }
        std::size_t put = std::fwrite(chunk.data(), 1, chunk.size(), file_);
        written_ += put;
        if (put != chunk.size()) {
            failure_ = write_failure(errno);
            return false;
        }
        hasher_.update(chunk);
        return true;
    }
    // Flushes and closes the file; false when that fails.
    bool finish()
    {
        bool flushed = std::fflush(file_) == 0;
        int code = errno;
        bool closed = std::fclose(file_) == 0;
        if (flushed) code = errno;
        file_ = nullptr;
        if (!flushed || !closed) failure_ = write_failure(code);
        return flushed && closed;
    }

    const std::optional<std::string>& failure() const { return failure_; }
    platform::Result<platform::sha256::Digest> digest() { return hasher_.finish(); }

private:
    std::string write_failure(int code) const
    {
        return write_error(code, "writing the update archive", path_, written_);
    }

    fs::path path_;
    std::FILE* file_ = nullptr;
    platform::sha256::Hasher hasher_;
    std::uint64_t written_ = 0;
    std::optional<std::string> failure_;
};

// Leftovers of runs that ended before they could clean up (killed, crashed): nothing else would ever
// remove them. A live run holds its folders and its copy beside the executable, so whatever of those
// names nobody holds is a leftover, and goes at once.
void remove_leftovers(const std::optional<fs::path>& configured_executable)
{
    std::vector<fs::path> removed = platform::fs::TempDir::remove_abandoned(download_dir_prefix);
    for (fs::path& path : platform::fs::TempDir::remove_abandoned(extract_dir_prefix))
        removed.push_back(std::move(path));
    auto executable =
        configured_executable ? platform::Result<fs::path>(*configured_executable) : platform::exe::executable_path();
    if (executable) {
        for (fs::path& stale : platform::fs::remove_abandoned_temporaries(*executable))
            removed.push_back(std::move(stale));
        // An earlier update's old executable, which the next update would otherwise be the first to remove.
        if (auto old = platform::exe::remove_replaced_executable(*executable)) removed.push_back(std::move(*old));
    }
    for (const fs::path& path : removed)
        spdlog::info("Removed the leftover {} of an interrupted update", path_text(path));
}

}  // namespace

std::string default_version_server_url() { return TINTWELL_VERSION_SERVER_URL; }

AutoUpdater AutoUpdater::create() { return AutoUpdater(UpdaterSettings{}); }

AutoUpdater::AutoUpdater(UpdaterSettings settings)
    : client_(settings.http ? VersionServerClient(settings.base_url).with_client(settings.http)
                            : VersionServerClient(settings.base_url)),
      settings_(std::move(settings))
{
}

std::string AutoUpdater::get_platform_string() { return std::string(build_platform_name()); }

asio::awaitable<void> AutoUpdater::check_and_install_updates_with_callback(std::optional<StatusCallback> callback) const
{
    // Failures are statuses; even an unexpected exception (out of memory, say) ends the run that way.
    std::optional<std::string> unexpected;
    try {
        auto sweep = [executable = settings_.executable_path] { remove_leftovers(executable); };
        co_await platform::runtime::blocking(std::move(sweep));
        co_await check_and_install(callback);
    } catch (const std::exception& e) {
        unexpected = e.what();
    }
    if (unexpected) co_await fail(callback, settings_.pause, std::move(*unexpected));
}

asio::awaitable<void> AutoUpdater::check_and_install(const std::optional<StatusCallback>& callback) const
{
    UpdateStatus checking = UpdateStatus::checking();
    co_await report(callback, checking);

    std::string application = application_name;
    std::string platform = get_platform_string();
    auto listed = co_await client_.list_versions(application, platform);
    if (!listed) {
        std::string message = listed.error().to_string();
        co_await fail(callback, settings_.pause, std::move(message));
        co_return;
    }
    auto& versions = *listed;
    auto record = std::find_if(versions.begin(), versions.end(), [&](const VersionResponse& v) {
        return std::find(v.platforms.begin(), v.platforms.end(), platform) != v.platforms.end();
    });
    if (record == versions.end()) {
        std::string message = "No versions available";
        co_await fail(callback, settings_.pause, std::move(message));
        co_return;
    }
    auto parsed = platform::semver::parse(record->version);
    if (!parsed) {
        std::string message = "Invalid version format: " + parsed.error().message;
        co_await fail(callback, settings_.pause, std::move(message));
        co_return;
    }
    auto& version = *parsed;
    // Precedence ignores build metadata: a rebuild of the running version ("0.5.2+build.7") is not
    // newer, or it would be installed again on every run.
    if (platform::semver::compare_precedence(version, settings_.current_version) <= 0) {
        if (!callback || !*callback) co_return;
        UpdateStatus up_to_date = UpdateStatus::up_to_date(version);
        co_await report(callback, up_to_date);
        co_await platform::runtime::sleep(settings_.pause);
        UpdateStatus idle = UpdateStatus::idle();
        co_await report(callback, idle);
        co_return;
    }
    VersionResponse chosen = std::move(*record);
    auto installed =
        co_await download_and_install_update_with_callback(std::move(chosen), std::move(version), callback);
    if (!installed.ok()) co_await fail(callback, settings_.pause, installed.error().message);
}

asio::awaitable<platform::Result<void>>
AutoUpdater::download_and_install_update_with_callback(VersionResponse record, platform::semver::Version version,
                                                       std::optional<StatusCallback> callback) const
{
    UpdateStatus downloading = UpdateStatus::downloading(version);
    co_await report(callback, downloading);

    std::string application = application_name;
    std::string platform = get_platform_string();
    std::string version_text = platform::semver::to_string(version);
    auto expected = record.sha256s.find(platform);

    // Streamed to its file and hashed on the way. Bytes that do not match the published digest stay
    // in the private temporary directory and go with it: they are never installed.
    auto created = platform::fs::TempDir::create(download_dir_prefix);
    if (!created) co_return created.error();
    platform::fs::TempDir download_dir = std::move(created).value();
    fs::path archive = download_dir.path() / (std::string(application_name) + "-" + platform + ".zip");
    auto writer = std::make_shared<ArchiveWriter>(archive);
    auto open = [writer] { return writer->open(); };
    if (!co_await platform::runtime::blocking(std::move(open))) co_return platform::Error{*writer->failure()};
    VersionServerClient::ArchiveSink sink = [writer](std::span<const std::byte> chunk) { return writer->write(chunk); };
    auto downloaded = co_await client_.download_version_to(application, version_text, platform, std::move(sink));
    // A failed write aborts the transfer; the file system's text says more than the aborted request.
    if (writer->failure()) co_return platform::Error{*writer->failure()};
    if (downloaded) co_return platform::Error{"Failed to download version: " + downloaded->to_string()};
    auto finish = [writer] { return writer->finish(); };
    if (!co_await platform::runtime::blocking(std::move(finish))) co_return platform::Error{*writer->failure()};

    if (expected == record.sha256s.end()) co_return platform::Error{"No SHA-256 checksum published for " + platform};
    auto digest = writer->digest();
    if (!digest) co_return digest.error();
    if (!platform::sha256::matches_hex(*digest, expected->second))
        co_return platform::Error{"Checksum mismatch: the downloaded update does not match its published SHA-256"};

    UpdateStatus installing = UpdateStatus::installing(version);
    co_await report(callback, installing);

    auto unpacked = co_await install_windows(archive);
    if (!unpacked.ok()) co_return unpacked;

    UpdateStatus installed = UpdateStatus::installed(version);
    co_await report(callback, installed);
    spdlog::info("Update installed successfully");
    co_return platform::Result<void>{};
}

asio::awaitable<platform::Result<void>> AutoUpdater::install_windows(fs::path archive) const
{
    fs::path executable;
    if (settings_.executable_path) {
        executable = *settings_.executable_path;
    } else {
        auto found = platform::exe::executable_path();
        if (!found) co_return found.error();
        executable = *found;
    }
    auto work = [archive = std::move(archive), executable = std::move(executable)] {
        return install_archive(archive, executable);
    };
    co_return co_await platform::runtime::blocking(std::move(work));
}

}  // namespace update
