// Decoding the version server's listing: the time per record must not grow with the listing.
#include <update/version_api.h>

#include <benchmark/benchmark.h>

#include <string>

namespace {

std::string listing(std::int64_t records)
{
    std::string body = R"({"versions":[)";
    for (std::int64_t i = 0; i < records; ++i) {
        if (i) body += ',';
        std::string version = "0." + std::to_string(i / 1000) + "." + std::to_string(i % 1000);
        body += R"({"app_name":"tintwell","version":")" + version +
                R"(","timestamp":"2024-05-01T10:00:00Z","platforms":["windows-x86_64-gnu","macos-arm"],)"
                R"("sha256s":{"windows-x86_64-gnu":"9f86d081884c7d659a2feaa0c55ad015a3bf4f1b2b0b822cd15d6c15b0f00a08",)"
                R"("macos-arm":"9f86d081884c7d659a2feaa0c55ad015a3bf4f1b2b0b822cd15d6c15b0f00a08"}})";
    }
    return body + "]}";
}

void DecodeListing(benchmark::State& state)
{
    const platform::http::Response response{200, listing(state.range(0))};
    for (auto _ : state) {
        auto decoded = update::decode_version_listing(response);
        if (!decoded) state.SkipWithError("not decoded");
        benchmark::DoNotOptimize(decoded);
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(response.body.size()));
}
BENCHMARK(DecodeListing)->Arg(1000)->Arg(80000)->Arg(160000)->Unit(benchmark::kMillisecond);

}  // namespace
