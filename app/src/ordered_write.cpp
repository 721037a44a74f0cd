#include "app/ordered_write.h"

#include <fs/replace_file.h>

#include <atomic>
#include <cstdio>
#include <map>
#include <memory>
#include <mutex>

namespace app {
namespace {

// One per destination file: the newest request not yet written, and the newest one written.
struct Writer {
    std::mutex pending_mutex;
    std::optional<OrderedWrite> pending;
    std::mutex write_mutex;
    std::uint64_t written = 0;
};

Writer& writer_for(const std::filesystem::path& path)
{
    static std::mutex mutex;
    static std::map<std::filesystem::path, std::unique_ptr<Writer>> writers;
    std::lock_guard lock(mutex);
    auto& writer = writers[path.lexically_normal()];
    if (!writer) writer = std::make_unique<Writer>();
    return *writer;
}

}  // namespace

std::uint64_t next_write_sequence()
{
    static std::atomic<std::uint64_t> last{0};
    return ++last;
}

SaveOutcome write_in_order(const std::filesystem::path& path, OrderedWrite request, std::string_view what)
{
    Writer& writer = writer_for(path);
    {
        std::lock_guard lock(writer.pending_mutex);
        if (!writer.pending || writer.pending->sequence < request.sequence) writer.pending = std::move(request);
    }
    // Whoever holds the write lock writes the newest pending request, so a burst of saves costs a few
    // writes rather than one each, and every caller returns with its request or a newer one on disk.
    std::lock_guard write_lock(writer.write_mutex);
    std::optional<OrderedWrite> newest;
    {
        std::lock_guard lock(writer.pending_mutex);
        newest.swap(writer.pending);
    }
    if (!newest || newest->sequence <= writer.written) return SaveOutcome::Superseded;

    const auto bytes = newest->bytes();
    if (!bytes) return SaveOutcome::Failed;
    std::error_code error;
    if (path.has_parent_path()) std::filesystem::create_directories(path.parent_path(), error);
    if (auto replaced = platform::fs::replace_file(path, *bytes); !replaced.ok()) {
        std::fprintf(stderr, "Failed to save %.*s: %s\n", int(what.size()), what.data(),
                     replaced.error().message.c_str());
        return SaveOutcome::Failed;
    }
    writer.written = newest->sequence;
    return SaveOutcome::Written;
}

}  // namespace app
