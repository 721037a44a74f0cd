#include <update/auto_update.h>

#include <exe/executable.h>
#include <runtime/runtime.h>
#include <exe/temp_dir.h>
#include <sha256/sha256.h>

#include "output_file.h"

#include <spdlog/spdlog.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#ifndef TINTWELL_VERSION_SERVER_URL
#define TINTWELL_VERSION_SERVER_URL "https://versions.tintwell.app"
#endif

namespace fs = std::filesystem;

namespace update {
namespace {

asio::awaitable<void> report(const std::optional<StatusCallback>& callback, const UpdateStatus& status) {
  if (!callback || !*callback) co_return;
  asio::awaitable<void> call = (*callback)(status);
  co_await std::move(call);
}

// Reports Error, then Idle after the pause (the pause only when someone is watching).
asio::awaitable<void> fail(const std::optional<StatusCallback>& callback, std::chrono::milliseconds delay,
                           std::string message) {
  if (!callback || !*callback) co_return;
  UpdateStatus failed = UpdateStatus::error(std::move(message));
  co_await report(callback, failed);
  co_await platform::runtime::sleep(delay);
  UpdateStatus idle = UpdateStatus::idle();
  co_await report(callback, idle);
}

std::optional<std::string> write_file(const fs::path& path, const std::vector<std::byte>& bytes) {
  std::FILE* file = open_for_writing(path);
  if (!file) return std::string(std::strerror(errno)) + ": " + path_text(path);
  bool written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size() && std::fflush(file) == 0;
  int code = errno;
  if (std::fclose(file) != 0 && written) {
    written = false;
    code = errno;
  }
  if (!written) return std::string(std::strerror(code)) + ": " + path_text(path);
  return std::nullopt;
}

}  // namespace

std::string default_version_server_url() { return TINTWELL_VERSION_SERVER_URL; }

AutoUpdater AutoUpdater::create() { return AutoUpdater(UpdaterSettings{}); }

AutoUpdater::AutoUpdater(UpdaterSettings settings)
    : client_(settings.http ? VersionServerClient(settings.base_url).with_client(settings.http)
                            : VersionServerClient(settings.base_url)),
      settings_(std::move(settings)) {}

std::string AutoUpdater::get_platform_string() { return std::string(build_platform_name()); }

asio::awaitable<void> AutoUpdater::check_and_install_updates_with_callback(
    std::optional<StatusCallback> callback) const {
  // Failures are statuses; even an unexpected exception (out of memory, say) ends the run that way.
  std::optional<std::string> unexpected;
  try {
    co_await check_and_install(callback);
  } catch (const std::exception& e) {
    unexpected = e.what();
  }
  if (unexpected) co_await fail(callback, settings_.pause, std::move(*unexpected));
}

asio::awaitable<void> AutoUpdater::check_and_install(const std::optional<StatusCallback>& callback) const {
  UpdateStatus checking = UpdateStatus::checking();
  co_await report(callback, checking);

  std::string application = application_name;
  std::string platform = get_platform_string();
  auto listed = co_await client_.list_versions(application, platform);
  if (auto* failure = std::get_if<VersionServerError>(&listed)) {
    std::string message = failure->to_string();
    co_await fail(callback, settings_.pause, std::move(message));
    co_return;
  }
  auto& versions = std::get<std::vector<VersionResponse>>(listed);
  auto record = std::find_if(versions.begin(), versions.end(), [&](const VersionResponse& v) {
    return std::find(v.platforms.begin(), v.platforms.end(), platform) != v.platforms.end();
  });
  if (record == versions.end()) {
    std::string message = "No versions available";
    co_await fail(callback, settings_.pause, std::move(message));
    co_return;
  }
  auto parsed = platform::semver::parse(record->version);
  if (auto* failure = std::get_if<platform::semver::ParseError>(&parsed)) {
    std::string message = "Invalid version format: " + failure->message;
    co_await fail(callback, settings_.pause, std::move(message));
    co_return;
  }
  auto& version = std::get<platform::semver::Version>(parsed);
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
  auto failed = co_await download_and_install_update_with_callback(std::move(chosen), std::move(version), callback);
  if (failed) co_await fail(callback, settings_.pause, std::move(*failed));
}

asio::awaitable<std::optional<std::string>> AutoUpdater::download_and_install_update_with_callback(
    VersionResponse record, platform::semver::Version version, std::optional<StatusCallback> callback) const {
  UpdateStatus downloading = UpdateStatus::downloading(version);
  co_await report(callback, downloading);

  std::string application = application_name;
  std::string platform = get_platform_string();
  std::string version_text = platform::semver::to_string(version);
  auto downloaded = co_await client_.download_version(application, version_text, platform);
  if (auto* failure = std::get_if<VersionServerError>(&downloaded))
    co_return "Failed to download version: " + failure->to_string();
  auto bytes = std::make_shared<std::vector<std::byte>>(std::move(std::get<std::vector<std::byte>>(downloaded)));

  // Checked before anything touches the disk: bytes that do not match the published digest are
  // never written, let alone run.
  auto expected = record.sha256s.find(platform);
  if (expected == record.sha256s.end()) co_return "No SHA-256 checksum published for " + platform;
  if (!platform::sha256::matches_hex(platform::sha256::digest(*bytes), expected->second))
    co_return "Checksum mismatch: the downloaded update does not match its published SHA-256";

  auto created = platform::exe::TempDir::create("tintwell-update-");
  if (auto* failure = std::get_if<std::string>(&created)) co_return *failure;
  platform::exe::TempDir download_dir = std::move(std::get<platform::exe::TempDir>(created));
  fs::path archive = download_dir.path() / (std::string(application_name) + "-" + platform + ".zip");
  auto write = [archive, bytes] { return write_file(archive, *bytes); };
  if (auto failure = co_await platform::runtime::blocking(std::move(write))) co_return *failure;

  UpdateStatus installing = UpdateStatus::installing(version);
  co_await report(callback, installing);

  if (auto failure = co_await install_windows(archive)) co_return *failure;

  UpdateStatus installed = UpdateStatus::installed(version);
  co_await report(callback, installed);
  spdlog::info("Update installed successfully");
  co_return std::nullopt;
}

asio::awaitable<std::optional<std::string>> AutoUpdater::install_windows(fs::path archive) const {
  fs::path executable;
  if (settings_.executable_path) {
    executable = *settings_.executable_path;
  } else {
    auto found = platform::exe::executable_path();
    if (auto* failure = std::get_if<platform::exe::Error>(&found)) co_return failure->message;
    executable = std::get<fs::path>(found);
  }
  auto work = [archive = std::move(archive), executable = std::move(executable)] {
    return install_archive(archive, executable);
  };
  co_return co_await platform::runtime::blocking(std::move(work));
}

}  // namespace update
