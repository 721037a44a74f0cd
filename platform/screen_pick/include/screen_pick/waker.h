#pragma once
// Wakes an event loop that cannot wait on the picker's descriptor itself (SDL_WaitEvent): a thread waits on
// fd() and timeout() and calls `wake` once; the event-loop thread then calls poll() and arms it again.
//
//     Waker waker([proxy] { proxy.send_user_event(); });    // any thread-safe way to wake the loop
//     picker->start(); handle(picker->poll()); waker.arm(picker->fd(), picker->timeout());
//     on the user event: handle(picker->poll()); if still picking: waker.arm(picker->fd(), picker->timeout());

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace platform::screen_pick {

class Waker {
public:
    // `wake` runs on the waker's thread.
    explicit Waker(std::function<void()> wake);
    ~Waker();
    Waker(const Waker&) = delete;
    Waker& operator=(const Waker&) = delete;

    // Calls `wake` once, when `fd` is readable or `timeout` passed (no descriptor: -1; no timeout: none),
    // unless disarmed or armed anew first.
    void arm(int fd, std::optional<std::chrono::milliseconds> timeout);
    void disarm();

private:
    struct Shared;
    std::unique_ptr<Shared> shared_;
};

}  // namespace platform::screen_pick
