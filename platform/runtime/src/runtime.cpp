#include "runtime/runtime.h"

#include <algorithm>
#include <cstdio>
#include <future>
#include <mutex>
#include <thread>
#include <vector>

#include <asio/co_spawn.hpp>
#include <asio/executor_work_guard.hpp>
#include <asio/io_context.hpp>
#include <asio/redirect_error.hpp>

namespace platform::runtime {

namespace {

// Lets free functions running inside a task find the blocking pool of the runtime that runs them.
class PoolService : public asio::execution_context::service {
public:
    using key_type = PoolService;
    static inline asio::execution_context::id id;

    explicit PoolService(asio::execution_context& context) : asio::execution_context::service(context) {}
    asio::thread_pool* pool = nullptr;
    std::stop_source stopping;

private:
    void shutdown() override {}
};

void report_failure(std::exception_ptr error)
{
    if (!error) return;
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "task failed: %s\n", e.what());
    } catch (...) {
        std::fprintf(stderr, "task failed\n");
    }
}

}  // namespace

struct Runtime::Impl {
    asio::io_context context;
    std::optional<asio::executor_work_guard<asio::io_context::executor_type>> keep_running;
    asio::thread_pool pool;
    std::vector<std::thread> workers;
    bool stopped = false;

    explicit Impl(unsigned threads) : context(int(threads)), pool(std::max(2u, threads)) {}
};

Runtime::Runtime(unsigned worker_threads)
{
    if (worker_threads == 0) worker_threads = std::max(1u, std::thread::hardware_concurrency());
    impl_ = std::make_unique<Impl>(worker_threads);
    asio::use_service<PoolService>(impl_->context).pool = &impl_->pool;
    impl_->keep_running.emplace(impl_->context.get_executor());
    try {
        for (unsigned i = 0; i < worker_threads; ++i) impl_->workers.emplace_back([this] { impl_->context.run(); });
    } catch (...) {
        shutdown();
        throw;
    }
}

Runtime::~Runtime() { shutdown(); }

void Runtime::shutdown() { shutdown(Clock::duration::max()); }

bool Runtime::shutdown(Clock::duration blocking_limit)
{
    if (!impl_ || impl_->stopped) return true;
    impl_->stopped = true;
    asio::use_service<PoolService>(impl_->context).stopping.request_stop();
    // Order matters: no worker may run a task while its frame is destroyed, and blocking jobs must
    // have handed back their results before the context that owns the waiting tasks goes away.
    impl_->keep_running.reset();
    impl_->context.stop();
    for (auto& worker : impl_->workers) worker.join();
    impl_->workers.clear();
    if (blocking_limit == Clock::duration::max()) {
        impl_->pool.join();
    } else {
        auto joined = std::make_shared<std::promise<void>>();
        auto done = joined->get_future();
        std::thread joiner([pool = &impl_->pool, joined] {
            pool->join();
            joined->set_value();
        });
        if (done.wait_for(blocking_limit) != std::future_status::ready) {
            joiner.detach();
            // Kept, and reachable, until the process exits: the job still hands its result to the context
            // when it ends.
            static std::mutex abandoned_mutex;
            static auto* abandoned = new std::vector<std::unique_ptr<Impl>>;
            std::lock_guard lock(abandoned_mutex);
            abandoned->push_back(std::move(impl_));
            return false;
        }
        joiner.join();
    }
    // Destroying the context destroys the frames of tasks still suspended, without resuming them;
    // they release their channels and locks as they go.
    impl_.reset();
    return true;
}

void Runtime::spawn(Task<void> task)
{
    if (!impl_) return;  // shut down: the task is dropped unstarted
    asio::co_spawn(impl_->context, std::move(task), report_failure);
}

void spawn(const Executor& executor, Task<void> task) { asio::co_spawn(executor, std::move(task), report_failure); }

Executor Runtime::executor() const { return impl_ ? Executor(impl_->context.get_executor()) : Executor(); }

unsigned Runtime::worker_count() const { return impl_ ? unsigned(impl_->workers.size()) : 0; }

Task<void> sleep(Clock::duration duration)
{
    asio::steady_timer timer(co_await asio::this_coro::executor, duration);
    co_await timer.async_wait(asio::use_awaitable);
}

namespace detail {
asio::thread_pool& blocking_pool(const Executor& executor)
{
    auto& context = asio::query(executor, asio::execution::context);
    return *asio::use_service<PoolService>(context).pool;
}
}  // namespace detail

std::stop_token shutdown_token(const Executor& executor)
{
    auto& context = asio::query(executor, asio::execution::context);
    return asio::use_service<PoolService>(context).stopping.get_token();
}

Interval::Interval(const Executor& executor, Clock::duration period)
    : timer_(executor), period_(period), next_(Clock::now())
{
}

Task<void> Interval::tick()
{
    timer_.expires_at(next_);
    co_await timer_.async_wait(asio::use_awaitable);
    next_ += period_;
}

}  // namespace platform::runtime
