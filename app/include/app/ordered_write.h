#pragma once
// Writing a file from any thread so that the newest request wins: a request older than what the file holds is
// never written over it, and a burst of requests costs a few writes rather than one each.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace app {

enum class SaveOutcome : std::uint8_t {
    Written,       // this request, or a newer one waiting behind it, is now in the file
    Superseded,    // a newer request was already written (or is being written); nothing to do
    NoConfigPath,  // the platform names no per-user directory
    Failed,        // directory creation or writing failed; the file is as it was
};

// The next request number, larger than every one before it. Take it where the changes happen, in their
// order (the UI thread), not where the writing happens.
std::uint64_t next_write_sequence();

struct OrderedWrite {
    std::uint64_t sequence = 0;
    std::function<std::optional<std::string>()> bytes;  // run by the writer; nothing: cannot be written
};

// Blocking and thread-safe: creates the directory if missing and atomically replaces the file with the newest
// request handed in for `path` so far. `what` names the contents in the failure message on standard error.
SaveOutcome write_in_order(const std::filesystem::path& path, OrderedWrite request, std::string_view what);

}  // namespace app
