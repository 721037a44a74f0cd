#pragma once
// The asynchronous runtime: an io_context run by one worker thread per core, plus a thread pool for
// blocking work. Tasks are Asio coroutines; they run on the workers and may resume on any of them.
//
// Shutdown (the destructor) stops the workers, waits for running blocking jobs, then destroys every
// task still suspended (sleeping, waiting on a channel or a lock) together with its frame. Objects a
// task shares with the outside (channels, slots) must therefore not depend on the task finishing.

#include <chrono>
#include <exception>
#include <memory>
#include <optional>
#include <stop_token>
#include <type_traits>
#include <utility>

#include <asio/any_io_executor.hpp>
#include <asio/async_result.hpp>
#include <asio/awaitable.hpp>
#include <asio/dispatch.hpp>
#include <asio/post.hpp>
#include <asio/steady_timer.hpp>
#include <asio/this_coro.hpp>
#include <asio/thread_pool.hpp>
#include <asio/use_awaitable.hpp>

namespace platform::runtime {

template <class T = void>
using Task = asio::awaitable<T>;
using Executor = asio::any_io_executor;
using Clock = std::chrono::steady_clock;

class Runtime {
public:
    // 0 worker threads means one per processor core. Throws std::system_error when a thread
    // cannot be started.
    explicit Runtime(unsigned worker_threads = 0);
    ~Runtime();
    Runtime(const Runtime&) = delete;
    Runtime& operator=(const Runtime&) = delete;

    // Starts a detached task. An exception escaping it is reported on stderr and ends only that task.
    void spawn(Task<void> task);

    Executor executor() const;
    unsigned worker_count() const;

    // Stops the runtime as the destructor does; idempotent. Must not be called from a task.
    void shutdown();
    // The same, but waits at most `blocking_limit` for blocking jobs. A job still running then (a write to
    // a disk that does not answer) is left to finish or to die with the process: false is returned, and
    // what the job and the suspended tasks use is left allocated. For a process that is about to exit.
    bool shutdown(Clock::duration blocking_limit);

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

// Stop is requested when the runtime of `executor` starts shutting down. Shutdown waits for every
// blocking job, so a long one (a network transfer) should watch this and end early.
std::stop_token shutdown_token(const Executor& executor);

// Sleeps the calling task.
Task<void> sleep(Clock::duration duration);

// Spawns a detached task from inside another task, on the same runtime.
void spawn(const Executor& executor, Task<void> task);

namespace detail {
asio::thread_pool& blocking_pool(const Executor& executor);
}

// Runs `function` on the runtime's blocking pool and resumes the calling task with its result (or
// rethrows what it threw). For file and network work that would otherwise stall a worker.
template <class F>
Task<std::invoke_result_t<F&>> blocking(F function)
{
    using R = std::invoke_result_t<F&>;
    auto executor = co_await asio::this_coro::executor;
    auto& pool = detail::blocking_pool(executor);
    if constexpr (std::is_void_v<R>) {
        auto initiate = [&pool, &function](auto handler) {
            asio::post(pool, [function = std::move(function), handler = std::move(handler)]() mutable {
                std::exception_ptr error;
                try {
                    function();
                } catch (...) {
                    error = std::current_exception();
                }
                auto target = asio::get_associated_executor(handler);
                asio::dispatch(target, [handler = std::move(handler), error]() mutable { std::move(handler)(error); });
            });
        };
        co_await asio::async_initiate<const asio::use_awaitable_t<>&, void(std::exception_ptr)>(std::move(initiate),
                                                                                                asio::use_awaitable);
    } else {
        auto initiate = [&pool, &function](auto handler) {
            asio::post(pool, [function = std::move(function), handler = std::move(handler)]() mutable {
                std::exception_ptr error;
                std::optional<R> result;
                try {
                    result.emplace(function());
                } catch (...) {
                    error = std::current_exception();
                }
                auto target = asio::get_associated_executor(handler);
                asio::dispatch(target, [handler = std::move(handler), error, result = std::move(result)]() mutable {
                    std::move(handler)(error, std::move(result));
                });
            });
        };
        std::optional<R> result =
            co_await asio::async_initiate<const asio::use_awaitable_t<>&, void(std::exception_ptr, std::optional<R>)>(
                std::move(initiate), asio::use_awaitable);
        co_return std::move(*result);
    }
}

// A periodic timer. The first tick completes at once, later ones every `period` after it; ticks
// missed while the task was busy fire back to back until the schedule is caught up.
class Interval {
public:
    Interval(const Executor& executor, Clock::duration period);
    Task<void> tick();

private:
    asio::steady_timer timer_;
    Clock::duration period_;
    Clock::time_point next_;
};

}  // namespace platform::runtime
