#pragma once
// Client of the version server: lists an application's published versions and downloads the
// archive of one version for one platform. Requests run on the runtime's blocking pool, so the
// asynchronous operations must be awaited by a task of a platform::runtime::Runtime.
#include <update/version_api.h>

#include <http/client.h>

#include <asio/awaitable.hpp>

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <stop_token>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace update {

// The published platform names the client asks for, plus the name of the build it runs in (so a
// Linux build can update itself from a server that publishes Linux builds).
bool is_supported_platform(std::string_view platform);

// "windows-x86_64-gnu", "macos-arm", "macos-intel" or "linux-x86_64-gnu", by the build's target.
std::string_view build_platform_name();

class VersionServerClient {
public:
    // Trailing "/" characters of `base_url` are removed. Only https URLs work: the HTTP client refuses
    // anything else with an HttpError before sending.
    explicit VersionServerClient(std::string base_url, std::optional<std::string> api_key = std::nullopt);

    VersionServerClient with_client(std::shared_ptr<const platform::http::Client> client) const;

    // Sets "Authorization: Bearer <key>" when a key is present. The requests below are sent without it.
    platform::http::Request add_auth_header(platform::http::Request request) const;

    asio::awaitable<Result<std::vector<VersionResponse>>> list_versions(std::string application,
                                                                        std::string platform) const;
    asio::awaitable<Result<std::vector<std::byte>>> download_version(std::string application, std::string version,
                                                                     std::string platform) const;

    // Receives an archive chunk by chunk as it arrives; returning false aborts the download.
    using ArchiveSink = std::function<bool(std::span<const std::byte>)>;
    // download_version without holding the archive: a 200 answer's body goes to `sink` (on the
    // runtime's blocking pool). Other answers map to the same errors.
    asio::awaitable<std::optional<VersionServerError>>
    download_version_to(std::string application, std::string version, std::string platform, ArchiveSink sink) const;

    // The blocking work of the requests above. A stop request (the runtime's shutdown, for the
    // asynchronous forms) ends a transfer early with an HttpError.
    Result<std::vector<VersionResponse>> list_versions_blocking(const std::string& application,
                                                                const std::string& platform,
                                                                std::stop_token stop = {}) const;
    Result<std::vector<std::byte>> download_version_blocking(const std::string& application, const std::string& version,
                                                             const std::string& platform,
                                                             std::stop_token stop = {}) const;
    std::optional<VersionServerError> download_version_to_blocking(const std::string& application,
                                                                   const std::string& version,
                                                                   const std::string& platform, const ArchiveSink& sink,
                                                                   std::stop_token stop = {}) const;

    // The shared status mapping; see error_for_response.
    static VersionServerError handle_response(const platform::http::Response& response);

    const std::string& base_url() const { return base_url_; }

private:
    std::string download_url(const std::string& application, const std::string& version,
                             const std::string& platform) const;

    std::string base_url_;
    std::optional<std::string> api_key_;
    std::shared_ptr<const platform::http::Client> http_;
};

}  // namespace update
