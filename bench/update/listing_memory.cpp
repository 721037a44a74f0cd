// Peak memory of decoding a version listing: the records built straight from the reader (what the
// client does) beside a document tree first and the records from it, on the same bodies. Each
// measurement runs in its own child process, so no peak leaks into the next.
//   build/release/bench/update/update_listing_memory [MB ...]   (default: 1 8 80)
#include <update/version_api.h>

#include <json/strict.h>

#include <nlohmann/json.hpp>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <sys/wait.h>
#include <unistd.h>

namespace {

std::string listing(std::size_t bytes)
{
    std::string body = R"({"versions":[)";
    for (std::size_t i = 0; body.size() < bytes; ++i) {
        if (i) body += ',';
        std::string version = "0." + std::to_string(i / 1000) + "." + std::to_string(i % 1000);
        body += R"({"app_name":"tintwell","version":")" + version +
                R"(","timestamp":"2024-05-01T10:00:00Z","platforms":["windows-x86_64-gnu","macos-arm"],)"
                R"("sha256s":{"windows-x86_64-gnu":"9f86d081884c7d659a2feaa0c55ad015a3bf4f1b2b0b822cd15d6c15b0f00a08",)"
                R"("macos-arm":"9f86d081884c7d659a2feaa0c55ad015a3bf4f1b2b0b822cd15d6c15b0f00a08"}})";
    }
    return body + "]}";
}

std::size_t status_kib(const char* field)
{
    std::ifstream file("/proc/self/status");
    std::string line;
    while (std::getline(file, line))
        if (line.rfind(field, 0) == 0) return std::stoul(line.substr(std::string(field).size()));
    return 0;
}

// The listing decoded through a whole document, then records read out of it.
std::size_t decode_through_document(const std::string& body)
{
    nlohmann::json document;
    if (!platform::json::parse(body, document).ok()) return 0;
    std::vector<update::VersionResponse> list;
    for (const auto& item : document.at("versions")) {
        update::VersionResponse record;
        item.at("app_name").get_to(record.app_name);
        item.at("version").get_to(record.version);
        item.at("timestamp").get_to(record.timestamp);
        item.at("platforms").get_to(record.platforms);
        item.at("sha256s").get_to(record.sha256s);
        list.push_back(std::move(record));
    }
    return list.size();
}

std::size_t decode_streaming(const std::string& body)
{
    auto decoded = update::decode_version_listing({200, body});
    return decoded ? decoded->size() : 0;
}

// Peak resident memory above the start, in KiB, of decoding a listing of `bytes` (body included).
long measure(std::size_t bytes, bool streaming, std::size_t& records)
{
    int out[2];
    if (::pipe(out) != 0) return -1;
    pid_t pid = ::fork();
    if (pid == 0) {
        ::close(out[0]);
        std::size_t before = status_kib("VmRSS:");
        std::ofstream("/proc/self/clear_refs") << "5";  // the peak restarts at the current size
        std::string body = listing(bytes);
        std::size_t n = streaming ? decode_streaming(body) : decode_through_document(body);
        long figures[2] = {long(status_kib("VmHWM:") - before), long(n)};
        if (::write(out[1], figures, sizeof figures) != sizeof figures) std::_Exit(1);
        std::_Exit(0);
    }
    ::close(out[1]);
    long figures[2] = {-1, 0};
    if (::read(out[0], figures, sizeof figures) != sizeof figures) figures[0] = -1;
    ::close(out[0]);
    ::waitpid(pid, nullptr, 0);
    records = std::size_t(figures[1]);
    return figures[0];
}

}  // namespace

int main(int argc, char** argv)
{
    std::vector<double> sizes;
    for (int i = 1; i < argc; ++i) sizes.push_back(std::atof(argv[i]));
    if (sizes.empty()) sizes = {1, 8, 80};
    std::printf("%10s %10s %16s %16s %14s %20s\n", "listing", "records", "document (MiB)", "streaming (MiB)",
                "body (MiB)", "document / streaming");
    for (double mb : sizes) {
        auto bytes = std::size_t(mb * 1e6);
        std::size_t records = 0, again = 0;
        long document = measure(bytes, false, records);
        long streaming = measure(bytes, true, again);
        if (document < 0 || streaming < 0 || records != again) {
            std::fprintf(stderr, "measurement failed at %g MB\n", mb);
            return 1;
        }
        std::printf("%8g MB %10zu %16.1f %16.1f %14.1f %20.2f\n", mb, records, document / 1024.0, streaming / 1024.0,
                    double(bytes) / (1 << 20), double(document) / double(streaming));
    }
    std::printf("Peak resident memory above the start, body included; the client refuses listings over %zu MiB.\n",
                update::max_listing_bytes >> 20);
    return 0;
}
