/*
 * Lists and downloads an application's versions over HTTP. Each operation has a blocking form that
 * checks the platform, sends one GET through the shared HTTP client and turns the answer into a
 * value or a VersionServerError. The coroutine forms repeat the platform check and then run the
 * blocking form through the runtime, on a copy of this client and with the runtime's shutdown
 * token, so they add no logic of their own. Listings are decoded by decode_version_listing, and
 * failed downloads go through download_error.
 */
#include <update/version_server_client.h>

#include <runtime/runtime.h>

#include <array>

namespace update {
namespace {

using platform::http::Response;

VersionServerError http_error(std::string message) { return {error::HttpError{std::move(message)}}; }

}  // namespace

// Fixed when the program is compiled. The ARM test has to precede the general Apple one, and the
// last branch takes whatever system remains.
std::string_view build_platform_name()
{
#if defined(_WIN32)
    return "windows-x86_64-gnu";
#elif defined(__APPLE__) && defined(__aarch64__)
    return "macos-arm";
#elif defined(__APPLE__)
    return "macos-intel";
#else
    return "linux-x86_64-gnu";
#endif
}

bool is_supported_platform(std::string_view platform)
{
    static constexpr std::array<std::string_view, 3> published = {"macos-arm", "macos-intel", "windows-x86_64-gnu"};
    for (std::string_view name : published)
        if (platform == name) return true;
    // A build accepts its own name besides the three above, so "linux-x86_64-gnu" is supported by
    // a Linux build and refused by a macOS or Windows one.
    return platform == build_platform_name();
}

// Trailing slashes are removed because the URLs are joined with a slash of their own: "api//" is
// stored as "api" and gives "api/app/versions". The HTTP client is const and shared, so copies of
// this object use the same one.
VersionServerClient::VersionServerClient(std::string base_url, std::optional<std::string> api_key)
    : base_url_(std::move(base_url)), api_key_(std::move(api_key)),
      http_(std::make_shared<const platform::http::Client>())
{
    while (!base_url_.empty() && base_url_.back() == '/') base_url_.pop_back();
}

// Returns a copy with the same server and key but another HTTP client; this object is unchanged.
// The client must not be null, since the requests dereference it unchecked.
VersionServerClient VersionServerClient::with_client(std::shared_ptr<const platform::http::Client> client) const
{
    VersionServerClient copy = *this;
    copy.http_ = std::move(client);
    return copy;
}

platform::http::Request VersionServerClient::add_auth_header(platform::http::Request request) const
{
    // Without a key the request comes back as it was, with no empty header added.
    if (api_key_) request.headers.push_back({"Authorization", "Bearer " + *api_key_});
    return request;
}

VersionServerError VersionServerClient::handle_response(const Response& response)
{
    return error_for_response(response);
}

Result<std::vector<VersionResponse>> VersionServerClient::list_versions_blocking(const std::string& application,
                                                                                 const std::string& platform,
                                                                                 std::stop_token stop) const
{
    // The platform only decides whether to ask at all. It is not part of the URL and the records
    // are not filtered by it, so the result covers every platform the server lists.
    if (!is_supported_platform(platform)) return VersionServerError{error::PlatformNotSupported{platform}};
    // The token is copied and not moved because the decoding below needs it again. The empty
    // second member means no sink, so the body is kept in the response.
    platform::http::Transfer transfer{stop, {}, max_listing_bytes};
    auto answer = http_->get({base_url_ + "/" + application + "/versions", {}}, transfer);
    // No answer at all becomes an HttpError; an answer with an error status is left to the
    // decoding.
    if (!answer) return http_error(answer.error().message);
    return decode_version_listing(*answer, stop);
}

// The platform comes before the version, as in app/download/macos-arm/1.2.0. The parts are joined
// as given, without escaping.
std::string VersionServerClient::download_url(const std::string& application, const std::string& version,
                                              const std::string& platform) const
{
    return base_url_ + "/" + application + "/download/" + platform + "/" + version;
}

namespace {

// The error of a download answered with anything but 200.
VersionServerError download_error(const Response& response, const std::string& platform)
{
    // For a download both statuses have a narrower meaning than in general: 404 is the missing
    // version and 400 the refused platform. The other statuses share the general mapping.
    if (response.status == 404) return {error::VersionNotFound{}};
    if (response.status == 400) return {error::PlatformNotSupported{platform}};
    return VersionServerClient::handle_response(response);
}

}  // namespace

Result<std::vector<std::byte>> VersionServerClient::download_version_blocking(const std::string& application,
                                                                              const std::string& version,
                                                                              const std::string& platform,
                                                                              std::stop_token stop) const
{
    if (!is_supported_platform(platform)) return VersionServerError{error::PlatformNotSupported{platform}};
    platform::http::Transfer transfer{std::move(stop), {}};
    // The listing's limit is set for error bodies only and not as the general limit, because an
    // archive may well be larger than a listing.
    transfer.max_error_body_bytes = max_listing_bytes;
    auto answer = http_->get({download_url(application, version, platform), {}}, transfer);
    if (!answer) return http_error(answer.error().message);
    const Response& response = *answer;
    if (response.status != 200) return download_error(response, platform);
    // Viewing the characters as std::byte is allowed by the language. The vector below is a copy,
    // so for a moment the archive is in memory twice; the sink form avoids that.
    const auto* begin = reinterpret_cast<const std::byte*>(response.body.data());
    return std::vector<std::byte>(begin, begin + response.body.size());
}

std::optional<VersionServerError> VersionServerClient::download_version_to_blocking(const std::string& application,
                                                                                    const std::string& version,
                                                                                    const std::string& platform,
                                                                                    const ArchiveSink& sink,
                                                                                    std::stop_token stop) const
{
    if (!is_supported_platform(platform)) return VersionServerError{error::PlatformNotSupported{platform}};
    // With a sink the archive is passed on as it arrives, so a success returns only nullopt and
    // the response body is not used.
    platform::http::Transfer transfer{std::move(stop), sink};
    transfer.max_error_body_bytes = max_listing_bytes;
    auto answer = http_->get({download_url(application, version, platform), {}}, transfer);
    if (!answer) return http_error(answer.error().message);
    const Response& response = *answer;
    if (response.status != 200) return download_error(response, platform);
    return std::nullopt;
}

// The arguments are taken by value because a coroutine outlives the call that created it, and
// references could dangle before it runs.
asio::awaitable<Result<std::vector<VersionResponse>>> VersionServerClient::list_versions(std::string application,
                                                                                         std::string platform) const
{
    // Refused before any thread hop, so nothing is sent for an unknown platform.
    if (!is_supported_platform(platform)) co_return VersionServerError{error::PlatformNotSupported{platform}};
    auto executor = co_await asio::this_coro::executor;
    // The work owns a copy of the client, so it does not depend on this object once it has been
    // created; until then the client must stay alive. Moving platform is fine here because the
    // check above was its last use.
    auto work = [self = *this, application = std::move(application), platform = std::move(platform),
                 stop = platform::runtime::shutdown_token(executor)] {
        return self.list_versions_blocking(application, platform, stop);
    };
    co_return co_await platform::runtime::blocking(std::move(work));
}

// Collects the whole archive in memory; download_version_to is the form for passing it on piece by
// piece.
asio::awaitable<Result<std::vector<std::byte>>>
VersionServerClient::download_version(std::string application, std::string version, std::string platform) const
{
    if (!is_supported_platform(platform)) co_return VersionServerError{error::PlatformNotSupported{platform}};
    auto executor = co_await asio::this_coro::executor;
    auto work = [self = *this, application = std::move(application), version = std::move(version),
                 platform = std::move(platform), stop = platform::runtime::shutdown_token(executor)] {
        // Checks the platform a second time, which is harmless: the blocking form can also be
        // called directly and must check for itself.
        return self.download_version_blocking(application, version, platform, stop);
    };
    co_return co_await platform::runtime::blocking(std::move(work));
}

// The sink is moved into the work and called from there, so whatever it refers to must stay alive
// until this coroutine has finished.
asio::awaitable<std::optional<VersionServerError>> VersionServerClient::download_version_to(std::string application,
                                                                                            std::string version,
                                                                                            std::string platform,
                                                                                            ArchiveSink sink) const
{
    if (!is_supported_platform(platform)) co_return VersionServerError{error::PlatformNotSupported{platform}};
    auto executor = co_await asio::this_coro::executor;
    auto work = [self = *this, application = std::move(application), version = std::move(version),
                 platform = std::move(platform), sink = std::move(sink),
                 stop = platform::runtime::shutdown_token(executor)] {
        return self.download_version_to_blocking(application, version, platform, sink, stop);
    };
    co_return co_await platform::runtime::blocking(std::move(work));
}

}  // namespace update
