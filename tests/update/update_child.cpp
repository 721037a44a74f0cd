// One update run as the program makes it, in a process of its own, so that tests can kill it anywhere:
//   update_child <server URL> <CA file> <executable to replace>
#include <update/auto_update.h>

#include <runtime/runtime.h>

#include <future>
#include <memory>

namespace {

asio::awaitable<void> run(const update::AutoUpdater& updater, std::promise<void>& done)
{
    co_await updater.check_and_install_updates_with_callback(std::nullopt);
    done.set_value();
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 4) return 2;
    platform::http::Settings http;
    http.ca_file = argv[2];
    update::UpdaterSettings settings;
    settings.base_url = argv[1];
    settings.http = std::make_shared<const platform::http::Client>(http);
    settings.current_version = {0, 5, 2, {}, {}};  // older than the test's listing, whatever this build's is
    settings.executable_path = argv[3];
    update::AutoUpdater updater(settings);
    std::promise<void> done;
    platform::runtime::Runtime runtime(2);
    runtime.spawn(run(updater, done));
    done.get_future().wait();
    return 0;
}
