// The version server client against a real HTTPS server on 127.0.0.1.
#include <update/version_server_client.h>

#include "test_support.h"

#include <gtest/gtest.h>

#include <iostream>
#include <memory>
#include <span>
#include <thread>

using namespace update;
namespace fs = std::filesystem;

namespace {

const char* kListing = R"({"versions":[{"app_name":"tintwell","version":"0.5.3","timestamp":"2024-05-01T10:00:00Z",)"
                       R"("platforms":["windows-x86_64-gnu"],"sha256s":{"windows-x86_64-gnu":"ab"}}]})";

class Client : public ::testing::Test {
protected:
    static void SetUpTestSuite() { server_ = new test::TestServer(); }
    static void TearDownTestSuite()
    {
        delete server_;
        server_ = nullptr;
    }
    void SetUp() override { server_->clear_requests(); }

    VersionServerClient client(const std::string& suffix = "") const
    {
        return VersionServerClient(server_->url() + suffix).with_client(server_->client());
    }
    template <class T>
    static std::string error_text(const Result<T>& result)
    {
        return result ? "no error" : result.error().to_string();
    }
    static Result<std::vector<VersionResponse>> list(const VersionServerClient& c, std::string platform)
    {
        return test::run_to_end(c.list_versions("tintwell", std::move(platform)));
    }
    static Result<std::vector<std::byte>> download(const VersionServerClient& c, std::string platform)
    {
        return test::run_to_end(c.download_version("tintwell", "0.5.3", std::move(platform)));
    }

    static test::TestServer* server_;
};
test::TestServer* Client::server_ = nullptr;

}  // namespace

TEST_F(Client, TrailingSlashesGiveTheSameRequestsWithoutAuthorization)
{
    server_->set_routes({{"/tintwell/versions", {200, kListing}},
                         {"/tintwell/download/windows-x86_64-gnu/0.5.3", {200, std::string("PK\x03\x04\0\xff", 6)}}});
    for (const char* suffix : {"", "/", "///"}) {
        auto listed = list(client(suffix), "windows-x86_64-gnu");
        ASSERT_TRUE(listed.ok()) << error_text(listed);
        EXPECT_EQ(listed->at(0).version, "0.5.3");
        auto bytes = download(client(suffix), "windows-x86_64-gnu");
        ASSERT_TRUE(bytes.ok()) << error_text(bytes);
        EXPECT_EQ(bytes->size(), 6u);  // binary body, NUL included
    }
    std::vector<std::string> expected;
    for (int i = 0; i < 3; ++i) {
        expected.push_back("GET /tintwell/versions|");
        expected.push_back("GET /tintwell/download/windows-x86_64-gnu/0.5.3|");
    }
    EXPECT_EQ(server_->requests(), expected);
}

TEST_F(Client, MapsErrorStatusesOfTheServer)
{
    server_->set_routes({
        {"/tintwell/versions", {429, R"({"error":"slow down"})"}},
        {"/tintwell/download/macos-arm/0.5.3", {400, R"({"error":"bad platform"})"}},
        {"/tintwell/download/macos-intel/0.5.3", {429, "plain slow down"}},
        {"/tintwell/download/windows-x86_64-gnu/0.5.3", {401, R"({"error":"who are you"})"}},
    });
    EXPECT_EQ(error_text(list(client(), "windows-x86_64-gnu")), "API error (429): slow down");
    EXPECT_EQ(error_text(download(client(), "macos-arm")), "Platform not supported: macos-arm");
    EXPECT_EQ(error_text(download(client(), "macos-intel")), "API error (429): plain slow down");
    EXPECT_EQ(error_text(download(client(), "windows-x86_64-gnu")), "Authentication failed");

    server_->set_routes({});
    EXPECT_EQ(error_text(download(client(), "windows-x86_64-gnu")), "Version not found");  // unrouted: 404
    auto listed = list(client(), "windows-x86_64-gnu");
    ASSERT_TRUE(listed.ok()) << error_text(listed);
    EXPECT_TRUE(listed->empty());
}

TEST_F(Client, UnsupportedPlatformOrPlainHttpSendsNothing)
{
    EXPECT_EQ(error_text(list(client(), "linux-arm")), "Platform not supported: linux-arm");
    EXPECT_EQ(error_text(download(client(), "freebsd")), "Platform not supported: freebsd");
    std::string plain = server_->url();
    plain.replace(0, 5, "http");
    auto refused = list(VersionServerClient(plain).with_client(server_->client()), "windows-x86_64-gnu");
    EXPECT_EQ(error_text(refused).rfind("HTTP request failed: only https URLs are allowed", 0), 0u)
        << error_text(refused);
    EXPECT_TRUE(server_->requests().empty());
}

TEST_F(Client, UntrustedCertificateFailsTheRequest)
{
    server_->set_routes({{"/tintwell/versions", {200, kListing}}});
    // A client trusting another CA; and the default client, which trusts the system's authorities only
    // (none signed the test CA). Wine's system store lets any chain pass, so there only the first counts.
    platform::http::Settings other;
    other.ca_file = server_->other_ca_file().string();
    std::vector<VersionServerClient> clients{
        VersionServerClient(server_->url()).with_client(std::make_shared<const platform::http::Client>(other))};
    if (!test::under_wine()) clients.push_back(VersionServerClient(server_->url()));
    for (const VersionServerClient& untrusting : clients) {
        std::string text = error_text(test::run_to_end(untrusting.list_versions("tintwell", "windows-x86_64-gnu")));
        EXPECT_EQ(text.rfind("HTTP request failed: ", 0), 0u) << text;
        EXPECT_NE(text.find("certificate"), std::string::npos) << text;
        EXPECT_TRUE(server_->requests().empty()) << "the request went out over an unverified connection";
    }
}

TEST_F(Client, StalledTransferIsAbortedByTheLowSpeedLimit)
{
    server_->set_routes({{"/tintwell/download/windows-x86_64-gnu/0.5.3", {200, std::string(1000, 'z'), 6}}});
    platform::http::Settings settings;
    settings.low_speed_time = std::chrono::seconds(1);
    auto stalled = VersionServerClient(server_->url()).with_client(server_->client(settings));
    std::string text = error_text(download(stalled, "windows-x86_64-gnu"));
    EXPECT_EQ(text.rfind("HTTP request failed: Operation too slow", 0), 0u) << text;
}

TEST_F(Client, OversizedBodyFailsInsteadOfFillingMemory)
{
    server_->set_routes({{"/tintwell/download/windows-x86_64-gnu/0.5.3", {200, std::string(5000, 'z')}}});
    platform::http::Settings settings;
    settings.max_body_bytes = 4096;
    auto small = VersionServerClient(server_->url()).with_client(server_->client(settings));
    EXPECT_EQ(error_text(download(small, "windows-x86_64-gnu")),
              "HTTP request failed: the server's answer is larger than 4096 bytes; refusing to read it");
}

// A listing is a few kilobytes: a larger listing or error answer is refused once 8 MiB have arrived,
// before it costs memory; the archive itself may still be large.
TEST_F(Client, ListingsAndErrorAnswersOverEightMebibytesAreRefused)
{
    const std::string refused = "HTTP request failed: the server's answer is larger than 8 MiB; refusing to read it";
    const fs::path big = server_->dir() / "big-body";
    test::write_file(big, R"({"versions":[)" + std::string(40 << 20, ' ') + "]}");
    // Just under the limit: a long listing still decodes.
    std::string long_listing = R"({"versions":[)" + std::string(kListing).substr(13);
    long_listing.insert(long_listing.size() - 2, std::string(max_listing_bytes - long_listing.size(), ' '));
    ASSERT_EQ(long_listing.size(), max_listing_bytes);
    test::write_file(server_->dir() / "long-listing", long_listing);
    auto route = [](int status, const fs::path& file) {
        test::Route r(status);
        r.body_file = file;
        return r;
    };
    const auto sink = [](std::span<const std::byte>) { return true; };
    const auto download_to = [&](const std::string& platform) {
        auto failed = test::run_to_end(client().download_version_to("tintwell", "0.5.3", platform, sink));
        return failed ? failed->to_string() : "no error";
    };

    server_->set_routes({{"/tintwell/versions", route(200, server_->dir() / "long-listing")}});
    auto listed = list(client(), "windows-x86_64-gnu");
    ASSERT_TRUE(listed.ok()) << error_text(listed);
    EXPECT_EQ(listed->size(), 1u);
    ASSERT_TRUE(server_->client()->get({server_->url() + "/tintwell/versions", {}}));  // libraries loaded

    const std::size_t before = test::restart_peak_memory();
    server_->set_routes({{"/tintwell/versions", route(200, big)}});
    EXPECT_EQ(error_text(list(client(), "windows-x86_64-gnu")), refused) << "a listing";
    server_->set_routes({{"/tintwell/versions", route(500, big)},
                         {"/tintwell/download/macos-arm/0.5.3", route(500, big)},
                         {"/tintwell/download/macos-intel/0.5.3", route(503, big)}});
    EXPECT_EQ(error_text(list(client(), "windows-x86_64-gnu")), refused) << "an error answer to a listing";
    EXPECT_EQ(error_text(download(client(), "macos-arm")), refused) << "an error answer to a download";
    EXPECT_EQ(download_to("macos-intel"), refused) << "an error answer to a streamed download";
    const std::size_t peak = test::peak_memory();
    std::cout << "peak memory above the start while refusing four 40 MiB answers: " << ((peak - before) >> 20)
              << " MiB\n";
#ifndef __SANITIZE_ADDRESS__
    // Reading one of these bodies whole, let alone decoding it, would exceed this many times over.
    EXPECT_LT(peak - before, std::size_t(32) << 20) << "peak " << peak << " from " << before;
#endif
}

TEST_F(Client, RuntimeShutdownStopsASlowTransferAtOnce)
{
    // 2 bytes a second passes the stall limit: only the shutdown can end these before 20 s.
    test::Route drip(200, std::string(40, 'z'));
    drip.drip_bytes_per_second = 2;
    server_->set_routes({{"/tintwell/versions", drip}, {"/tintwell/download/windows-x86_64-gnu/0.5.3", drip}});
    for (bool listing : {true, false}) {
        server_->clear_requests();
        auto runtime = std::make_unique<platform::runtime::Runtime>(2);
        auto task = [](VersionServerClient c, bool listing) -> asio::awaitable<void> {
            if (listing)
                co_await c.list_versions("tintwell", "windows-x86_64-gnu");
            else
                co_await c.download_version("tintwell", "0.5.3", "windows-x86_64-gnu");
        };
        runtime->spawn(task(client(), listing));
        for (int i = 0; i < 200 && server_->requests().empty(); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        ASSERT_EQ(server_->requests().size(), 1u) << listing;
        std::this_thread::sleep_for(std::chrono::milliseconds(1500));  // the transfer is under way

        auto start = std::chrono::steady_clock::now();
        runtime.reset();
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10))
            << (listing ? "listing" : "download");
    }
}

TEST_F(Client, RedirectsFollowHttpsOnlyAndSayWhyOthersFail)
{
    std::string plain = server_->url();
    plain.replace(0, 5, "http");
    test::Route to_https(302), to_http(302);
    to_https.headers = {{"Location", server_->url() + "/tintwell/versions"}};
    to_http.headers = {{"Location", plain + "/tintwell/versions"}};
    server_->set_routes({{"/tintwell/versions", {200, kListing}},
                         {"/tintwell/download/macos-arm/0.5.3", to_https},
                         {"/tintwell/download/macos-intel/0.5.3", to_http}});
    auto followed = download(client(), "macos-arm");
    ASSERT_TRUE(followed.ok()) << error_text(followed);
    EXPECT_EQ(followed->size(), std::string(kListing).size());
    EXPECT_EQ(error_text(download(client(), "macos-intel")),
              "HTTP request failed: refused a redirect to a non-HTTPS URL: " + plain + "/tintwell/versions");
}
