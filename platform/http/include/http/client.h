#pragma once
// Blocking HTTPS GET. Only https URLs are accepted and the peer's certificate is always verified;
// the settings choose which certificate authorities are trusted, never whether.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <stop_token>
#include <string>
#include <vector>

#include <result/result.h>

namespace platform::http {

struct Settings {
    // When set, only this PEM bundle is trusted (the system's store is not consulted).
    std::optional<std::string> ca_file;
    // A directory of hashed certificates trusted in addition to `ca_file`.
    std::optional<std::string> ca_path;
    std::chrono::seconds connect_timeout{30};
    // A transfer slower than `low_speed_limit` bytes per second for `low_speed_time` is aborted, so a
    // stalled server cannot hold a request (and the thread running it) forever.
    long low_speed_limit = 1;
    std::chrono::seconds low_speed_time{60};
    // Bodies held in memory whole: a larger one fails the request instead of exhausting memory. A
    // body handed to a Transfer's sink is not held, so this limit does not apply to it.
    std::size_t max_body_bytes = std::size_t(1) << 30;
};

struct Header {
    std::string name;
    std::string value;
};

struct Request {
    std::string url;
    std::vector<Header> headers;
};

struct Response {
    long status = 0;
    std::string body;  // raw bytes
};

struct HttpError {
    std::string message;
};

// Optional parts of one request.
struct Transfer {
    // A stop request aborts the transfer (within about a second), so whoever waits for it, such as
    // the runtime's shutdown, is not held up by a slow server.
    std::stop_token stop;
    // When set, the body of a 200 answer is handed over chunk by chunk as it arrives instead of being
    // collected in Response::body (which then stays empty); returning false aborts the transfer.
    // Bodies of other answers are still collected.
    std::function<bool(std::span<const std::byte>)> on_body;
    // Tighter limits than Settings::max_body_bytes for the bodies this request collects: any body, and
    // the body of an answer other than 200 (an error page). The smallest limit that applies counts.
    std::size_t max_body_bytes = SIZE_MAX;
    std::size_t max_error_body_bytes = SIZE_MAX;
};

class Client {
public:
    explicit Client(Settings settings = {});

    // Safe to call from several threads at once; every call uses its own connection state.
    Result<Response, HttpError> get(const Request& request, const Transfer& transfer = {}) const;

    const Settings& settings() const { return settings_; }

private:
    Settings settings_;
};

}  // namespace platform::http
