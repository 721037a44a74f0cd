#include <http/client.h>

#include <curl/curl.h>
#include <dynlib/library.h>

#include <algorithm>
#include <memory>
#include <optional>

namespace platform::http {
namespace {

// libcurl and the TLS, compression and directory libraries behind it are loaded by the first request,
// not by the loader at start-up. Typed from curl.h, so every call is checked against the real signature.
struct Curl {
    decltype(&::curl_global_init) curl_global_init = nullptr;
    decltype(&::curl_easy_init) curl_easy_init = nullptr;
    decltype(&::curl_easy_cleanup) curl_easy_cleanup = nullptr;
    decltype(&::curl_easy_setopt) curl_easy_setopt = nullptr;
    decltype(&::curl_easy_getinfo) curl_easy_getinfo = nullptr;
    decltype(&::curl_easy_perform) curl_easy_perform = nullptr;
    decltype(&::curl_easy_strerror) curl_easy_strerror = nullptr;
    decltype(&::curl_slist_append) curl_slist_append = nullptr;
    decltype(&::curl_slist_free_all) curl_slist_free_all = nullptr;
};

const Result<Curl>& loaded()
{
    static const Result<Curl> table = [] {
        auto curl = dynlib::load<Curl>(
            {"libcurl.so.4", "libcurl.4.dylib", "libcurl-4.dll"}, [](const dynlib::Library& library, Curl& out) {
#define TW_BIND(symbol) TW_DYNLIB_BIND(library, out.symbol, symbol)
                return dynlib::first_error(
                    {TW_BIND(curl_global_init), TW_BIND(curl_easy_init), TW_BIND(curl_easy_cleanup),
                     TW_BIND(curl_easy_setopt), TW_BIND(curl_easy_getinfo), TW_BIND(curl_easy_perform),
                     TW_BIND(curl_easy_strerror), TW_BIND(curl_slist_append), TW_BIND(curl_slist_free_all)});
#undef TW_BIND
            });
        // Once per process, before the first transfer: this static's initialisation makes it so.
        if (curl) curl->curl_global_init(CURL_GLOBAL_DEFAULT);
        return curl;
    }();
    return table;
}

// Only once loaded() succeeded.
const Curl& api() { return *loaded(); }

bool is_https(const std::string& url)
{
    static constexpr std::string_view scheme = "https://";
    if (url.size() < scheme.size()) return false;
    for (std::size_t i = 0; i < scheme.size(); ++i) {
        char c = url[i];
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        if (c != scheme[i]) return false;
    }
    return true;
}

struct Body {
    CURL* curl = nullptr;
    const Transfer* transfer = nullptr;
    std::string bytes;
    std::size_t limit = 0;                // for every collected body
    std::size_t error_limit = 0;          // for the body of an answer other than 200
    std::optional<std::size_t> exceeded;  // the limit a body went past
    bool refused = false;
};

// "8 MiB" for whole mebibytes, else "4096 bytes".
std::string size_text(std::size_t bytes)
{
    constexpr std::size_t mib = std::size_t(1) << 20;
    if (bytes >= mib && bytes % mib == 0) return std::to_string(bytes / mib) + " MiB";
    return std::to_string(bytes) + " bytes";
}

// Returning less than the chunk's size aborts the transfer.
std::size_t write_body(char* data, std::size_t size, std::size_t count, void* user)
{
    auto* body = static_cast<Body*>(user);
    std::size_t n = size * count;
    // Bodies of redirects are not delivered while following them, so this is the final answer's.
    long status = 0;
    api().curl_easy_getinfo(body->curl, CURLINFO_RESPONSE_CODE, &status);
    if (body->transfer->on_body && status == 200) {
        if (body->transfer->on_body(std::span<const std::byte>(reinterpret_cast<const std::byte*>(data), n))) return n;
        body->refused = true;
        return 0;
    }
    std::size_t limit = status == 200 ? body->limit : std::min(body->limit, body->error_limit);
    if (body->bytes.size() > limit || n > limit - body->bytes.size()) {
        body->exceeded = limit;
        return 0;
    }
    body->bytes.append(data, n);
    return n;
}

// Called about once a second even while nothing arrives, and more often while data flows.
int check_stop(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t)
{
    return static_cast<const std::stop_token*>(user)->stop_requested() ? 1 : 0;
}

struct EasyDeleter {
    void operator()(CURL* handle) const { api().curl_easy_cleanup(handle); }
};
struct ListDeleter {
    void operator()(curl_slist* list) const { api().curl_slist_free_all(list); }
};

}  // namespace

Client::Client(Settings settings) : settings_(std::move(settings)) {}

Result<Response, HttpError> Client::get(const Request& request, const Transfer& transfer) const
{
    if (!is_https(request.url)) return HttpError{"only https URLs are allowed, refusing " + request.url};
    if (!loaded()) return HttpError{loaded().error().message};

    std::unique_ptr<CURL, EasyDeleter> handle(api().curl_easy_init());
    if (!handle) return HttpError{"cannot create an HTTP request"};
    CURL* curl = handle.get();

    std::unique_ptr<curl_slist, ListDeleter> headers;
    for (const Header& header : request.headers) {
        std::string line = header.name + ": " + header.value;
        curl_slist* next = api().curl_slist_append(headers.get(), line.c_str());
        if (!next) return HttpError{"cannot build request headers"};
        headers.release();
        headers.reset(next);
    }

    char error_buffer[CURL_ERROR_SIZE] = {};
    Body body{curl,
              &transfer,
              {},
              std::min(settings_.max_body_bytes, transfer.max_body_bytes),
              transfer.max_error_body_bytes,
              std::nullopt,
              false};
    api().curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, error_buffer);
    api().curl_easy_setopt(curl, CURLOPT_URL, request.url.c_str());
    // A libcurl that refuses one of these would otherwise follow redirects to other protocols or skip
    // checking the peer, silently: the request fails before anything is sent instead.
    CURLcode refused = CURLE_OK;
    auto require = [&refused](CURLcode code) {
        if (refused == CURLE_OK) refused = code;
    };
    require(api().curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "https"));
    require(api().curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "https"));
    require(api().curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L));
    require(api().curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L));
    if (settings_.ca_file) {
        require(api().curl_easy_setopt(curl, CURLOPT_CAINFO, settings_.ca_file->c_str()));
        // Debian's libcurl keeps trusting /etc/ssl/certs through its built-in CA path otherwise. A TLS
        // backend without CA directories has no such path to clear.
        CURLcode capath =
            api().curl_easy_setopt(curl, CURLOPT_CAPATH, settings_.ca_path ? settings_.ca_path->c_str() : nullptr);
        if (settings_.ca_path || capath != CURLE_NOT_BUILT_IN) require(capath);
    } else if (settings_.ca_path) {
        require(api().curl_easy_setopt(curl, CURLOPT_CAPATH, settings_.ca_path->c_str()));
    }
    if (refused != CURLE_OK)
        return HttpError{std::string("cannot restrict the request to verified https: ") +
                         api().curl_easy_strerror(refused)};
    api().curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
    api().curl_easy_setopt(curl, CURLOPT_MAXREDIRS, 10L);
    api().curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    api().curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, static_cast<long>(settings_.connect_timeout.count()));
    api().curl_easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, settings_.low_speed_limit);
    api().curl_easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, static_cast<long>(settings_.low_speed_time.count()));
    if (headers) api().curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers.get());
    api().curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, write_body);
    api().curl_easy_setopt(curl, CURLOPT_WRITEDATA, &body);
    if (transfer.stop.stop_possible()) {
        api().curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, check_stop);
        api().curl_easy_setopt(curl, CURLOPT_XFERINFODATA, &transfer.stop);
        api().curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
    }

    CURLcode code = api().curl_easy_perform(curl);
    if (body.exceeded)
        return HttpError{"the server's answer is larger than " + size_text(*body.exceeded) + "; refusing to read it"};
    if (body.refused) return HttpError{"the response body was not accepted"};
    if (code == CURLE_ABORTED_BY_CALLBACK && transfer.stop.stop_requested()) return HttpError{"request cancelled"};
    if (code == CURLE_UNSUPPORTED_PROTOCOL) {
        // Only a redirect can lead here (the request's own URL was checked above); curl's own text
        // ("Protocol "http" not supported or disabled") reads like a broken installation.
        char* target = nullptr;
        api().curl_easy_getinfo(curl, CURLINFO_EFFECTIVE_URL, &target);
        return HttpError{std::string("refused a redirect to a non-HTTPS URL: ") + (target ? target : "(unknown)")};
    }
    // Each TLS backend words this its own way (Schannel names only a chain status): say what it means.
    if (code == CURLE_PEER_FAILED_VERIFICATION)
        return HttpError{std::string("the server's certificate is not trusted") +
                         (error_buffer[0] ? std::string(" (") + error_buffer + ")" : std::string())};
    if (code != CURLE_OK) return HttpError{error_buffer[0] ? error_buffer : api().curl_easy_strerror(code)};
    Response response;
    api().curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &response.status);
    response.body = std::move(body.bytes);
    return response;
}

}  // namespace platform::http
