#pragma once
// Shared fixtures of the update tests: a scratch folder, archives built with Python, the local
// HTTPS version server, and a way to run one coroutine to its end.
#include <http/client.h>

#include <asio/awaitable.hpp>
#include <runtime/runtime.h>

#include <chrono>
#include <exception>
#include <filesystem>
#include <future>
#include <optional>
#include <string>
#include <vector>

namespace test {

namespace fs = std::filesystem;

// A fresh folder under the build tree's scratch area, removed at the end.
class Scratch {
public:
    Scratch();
    ~Scratch();
    const fs::path& path() const { return path_; }

private:
    fs::path path_;
};

// Runs `program` with `args`, waits, returns the exit status (stdout/stderr go to the test log).
int run(const std::string& program, const std::vector<std::string>& args);
// Starts `program` with `args` and returns its process id (-1 on failure) without waiting.
int start(const std::string& program, const std::vector<std::string>& args);

// make_zip.py: entries are "<method>:<name>:<source file or text>".
void make_zip(const fs::path& out, const std::vector<std::string>& entries);

// True when this Windows build runs under Wine (whose certificate store lets any chain pass).
bool under_wine();

// Restarts the peak resident memory at the current size and returns that size, in bytes.
std::size_t restart_peak_memory();
// The peak resident memory since the last restart_peak_memory, in bytes.
std::size_t peak_memory();

std::string read_file(const fs::path& path);
void write_file(const fs::path& path, const std::string& bytes);
std::string sha256_hex_of_file(const fs::path& path);

struct Route {
    Route() = default;
    Route(int status, std::string body = {}, int stall_seconds = 0)
        : status(status), body(std::move(body)), stall_seconds(stall_seconds)
    {
    }

    int status = 200;
    std::string body;
    std::optional<fs::path> body_file;
    int stall_seconds = 0;
    int drip_bytes_per_second = 0;  // sends the body this slowly
    std::vector<std::pair<std::string, std::string>> headers;
};

class TestServer {
public:
    TestServer();  // generates a CA and a certificate for 127.0.0.1 and localhost, starts the server
    ~TestServer();

#ifdef _WIN32
    // libcurl's Schannel backend matches host names only, not addresses, against the certificate.
    std::string url() const { return "https://localhost:" + std::to_string(port_); }
#else
    std::string url() const { return "https://127.0.0.1:" + std::to_string(port_); }
#endif
    fs::path ca_file() const { return dir_.path() / "ca.pem"; }
    // A CA that signed nothing the server shows.
    fs::path other_ca_file() const { return dir_.path() / "other-ca.pem"; }
    // A client trusting only the test CA.
    std::shared_ptr<const platform::http::Client> client(platform::http::Settings settings = {}) const;

    void set_routes(const std::vector<std::pair<std::string, Route>>& routes);
    std::vector<std::string> requests() const;  // "GET /path|authorization"
    void clear_requests();
    const fs::path& dir() const { return dir_.path(); }

private:
    Scratch dir_;
    int pid_ = -1;
    int port_ = 0;
};

// Runs one task on a fresh runtime to its end (bounded), rethrowing its exception.
template <class T>
T run_to_end(asio::awaitable<T> task, std::chrono::seconds limit = std::chrono::seconds(60))
{
    std::promise<T> promise;  // outlives the runtime, whose shutdown may destroy the task's frame
    std::future<T> future = promise.get_future();
    platform::runtime::Runtime runtime(2);
    auto wrapper = [](asio::awaitable<T> inner, std::promise<T>& done) -> asio::awaitable<void> {
        try {
            done.set_value(co_await std::move(inner));
        } catch (...) {
            done.set_exception(std::current_exception());
        }
    };
    runtime.spawn(wrapper(std::move(task), promise));
    if (future.wait_for(limit) != std::future_status::ready) throw std::runtime_error("task did not finish in time");
    return future.get();
}

void run_to_end(asio::awaitable<void> task, std::chrono::seconds limit = std::chrono::seconds(60));

}  // namespace test
