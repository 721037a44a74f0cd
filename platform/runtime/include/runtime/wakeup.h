#pragma once
// One task's wait for a signal from any thread. It lives in the waiting task's frame (through a
// shared_ptr that signalling threads may also hold briefly), and its wait belongs to the runtime, so
// a task destroyed at shutdown takes its pending wait with it. A signal sent before the wait starts
// is kept; further signals are merged.

#include <asio/experimental/as_tuple.hpp>
#include <asio/experimental/basic_concurrent_channel.hpp>
#include <asio/experimental/channel_error.hpp>

#include <deque>

#include "runtime/runtime.h"

namespace platform::runtime {

// Asio 1.22's default traits are ambiguous for void(error_code); this spells out the one signature
// used, where the error code reports a closed or cancelled channel.
struct WakeupTraits {
    template <class... NewSignatures>
    struct rebind {
        using other = WakeupTraits;
    };
    template <class Element>
    struct container {
        using type = std::deque<Element>;
    };
    using receive_cancelled_signature = void(asio::error_code);
    using receive_closed_signature = void(asio::error_code);

    template <class F>
    static void invoke_receive_cancelled(F f)
    {
        const asio::error_code error = asio::experimental::error::channel_cancelled;
        std::move(f)(error);
    }
    template <class F>
    static void invoke_receive_closed(F f)
    {
        const asio::error_code error = asio::experimental::error::channel_closed;
        std::move(f)(error);
    }
};

class Wakeup {
public:
    explicit Wakeup(const Executor& executor) : channel_(executor, 1) {}
    // Thread-safe. Call it without holding locks the woken task takes: it may resume the task inline.
    void signal() { channel_.try_send(asio::error_code{}); }
    Task<void> wait() { co_await channel_.async_receive(asio::experimental::as_tuple(asio::use_awaitable)); }

private:
    asio::experimental::basic_concurrent_channel<Executor, WakeupTraits, void(asio::error_code)> channel_;
};

}  // namespace platform::runtime
