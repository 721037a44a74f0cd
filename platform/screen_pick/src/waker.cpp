/*
 * Waits on a thread of its own for a descriptor, a timeout or both, and calls wake() when one is
 * due. arm() and disarm() change the request under the mutex, raise the generation and interrupt
 * the wait, and run() drops a wait whose generation is out of date. One arm() leads to at most one
 * wake(), so the owner arms again for the next. wake() runs on that thread with the mutex
 * released, so it may call arm() or disarm() itself.
 */
#include "screen_pick/waker.h"

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <thread>

#ifndef _WIN32
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>
#endif

namespace platform::screen_pick {

constexpr std::chrono::milliseconds kTick{16};

struct Waker::Shared {
    std::function<void()> wake;
    std::mutex mutex;
    std::condition_variable changed;
    // Counts arms and disarms, so a wait that ends finds out whether it is still the one asked for.
    unsigned long generation = 0;
    bool armed = false;
    bool ending = false;
    int fd = -1;
    std::optional<std::chrono::milliseconds> timeout;
#ifndef _WIN32
    int interrupt[2] = {-1, -1};  // a byte written ends the thread's poll() early
#endif
    std::thread thread;

    void interrupt_wait()
    {
#ifndef _WIN32
        const char byte = 0;
        [[maybe_unused]] const ssize_t written = write(interrupt[1], &byte, 1);
#endif
        changed.notify_all();
    }

    void run()
    {
        std::unique_lock lock(mutex);
        for (;;) {
            changed.wait(lock, [&] { return ending || armed; });
            if (ending) return;
            const unsigned long waited = generation;
            const int wait_fd = fd;
            auto wait_timeout = timeout;
            bool due = false;
#ifndef _WIN32
            if (wait_fd >= 0 && interrupt[0] >= 0) {
                // Unlocked so that arm() and disarm() can get in. One that comes before poll()
                // begins is not lost: its byte waits in the pipe and ends the poll at once.
                lock.unlock();
                pollfd fds[2] = {{wait_fd, POLLIN, 0}, {interrupt[0], POLLIN, 0}};
                const int ready = ::poll(fds, 2, wait_timeout ? int(wait_timeout->count()) : -1);
                if (fds[1].revents & POLLIN) {
                    char drain[64];
                    while (read(interrupt[0], drain, sizeof drain) > 0) {}
                }
                due = ready == 0 || (fds[0].revents & (POLLIN | POLLHUP | POLLERR));
                lock.lock();
            } else
#endif
            {
                // With no way to interrupt a wait on the descriptor, look at it about once a frame.
                if (wait_fd >= 0) wait_timeout = std::min(wait_timeout.value_or(kTick), kTick);
                // A tick that runs out counts as due, so here wake() may run with nothing to read
                // on the descriptor.
                const auto ended = [&] { return ending || generation != waited; };
                if (wait_timeout)
                    due = !changed.wait_for(lock, *wait_timeout, ended);
                else
                    changed.wait(lock, ended);
            }
            if (ending) return;
            // If arm() raised the generation from 3 to 4 during the wait, the result belongs to
            // the old request and is dropped.
            if (!due || generation != waited || !armed) continue;
            armed = false;
            lock.unlock();
            wake();
            lock.lock();
        }
    }
};

Waker::Waker(std::function<void()> wake) : shared_(std::make_unique<Shared>())
{
    shared_->wake = std::move(wake);
#ifndef _WIN32
    if (pipe(shared_->interrupt) == 0) {
        for (int fd : shared_->interrupt) {
            fcntl(fd, F_SETFD, FD_CLOEXEC);
            // Lets the drain loop end on an empty pipe, and keeps a full one from blocking arm()
            // while it holds the mutex.
            fcntl(fd, F_SETFL, O_NONBLOCK);
        }
    } else {
        shared_->interrupt[0] = shared_->interrupt[1] = -1;
    }
#endif
    shared_->thread = std::thread([shared = shared_.get()] { shared->run(); });
}

Waker::~Waker()
{
    {
        std::lock_guard lock(shared_->mutex);
        shared_->ending = true;
        shared_->interrupt_wait();
    }
    // Joined with the mutex released, since run() needs it to see ending; the pipe is closed only
    // after the thread has finished with it.
    shared_->thread.join();
#ifndef _WIN32
    for (int fd : shared_->interrupt)
        if (fd >= 0) close(fd);
#endif
}

void Waker::arm(int fd, std::optional<std::chrono::milliseconds> timeout)
{
    std::lock_guard lock(shared_->mutex);
    ++shared_->generation;
    shared_->armed = true;
    shared_->fd = fd;
    shared_->timeout = timeout;
    shared_->interrupt_wait();
}

void Waker::disarm()
{
    std::lock_guard lock(shared_->mutex);
    ++shared_->generation;
    shared_->armed = false;
    shared_->interrupt_wait();
}

}  // namespace platform::screen_pick
