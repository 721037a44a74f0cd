#include "runtime/async_mutex.h"

#include <algorithm>
#include <condition_variable>

#include "runtime/wakeup.h"

namespace platform::runtime {

// A queued lock request. `granted` is set under the mutex's internal lock when ownership passes to
// it; `wake` then resumes the waiting side, outside that lock.
struct AsyncMutex::Waiter {
    virtual ~Waiter() = default;
    virtual void wake() = 0;
    bool granted = false;
};

namespace {

struct BlockingWaiter final : AsyncMutex::Waiter {
    std::condition_variable ready;
    void wake() override { ready.notify_one(); }
};

struct TaskWaiter final : AsyncMutex::Waiter {
    explicit TaskWaiter(const Executor& executor) : wakeup(executor) {}
    void wake() override { wakeup.signal(); }
    Wakeup wakeup;
};

}  // namespace

Task<AsyncMutex::Guard> AsyncMutex::lock()
{
    if (auto guard = try_lock()) co_return std::move(*guard);

    auto executor = co_await asio::this_coro::executor;
    auto waiter = std::make_shared<TaskWaiter>(executor);
    {
        std::unique_lock held(mutex_);
        if (!locked_) {
            locked_ = true;
            co_return Guard(this);
        }
        waiters_.push_back(waiter);
    }
    // Unhooks the request if the task is destroyed while waiting, and passes ownership on if it was
    // granted but the task never resumed to take it.
    struct Abandon {
        AsyncMutex* mutex;
        std::shared_ptr<TaskWaiter> waiter;
        bool taken = false;
        ~Abandon()
        {
            if (taken) return;
            std::unique_lock held(mutex->mutex_);
            if (waiter->granted) {
                mutex->hand_over(held);
            } else {
                auto& queue = mutex->waiters_;
                queue.erase(std::remove(queue.begin(), queue.end(), waiter), queue.end());
            }
        }
    } abandon{this, waiter};
    co_await waiter->wakeup.wait();
    abandon.taken = true;
    co_return Guard(this);
}

AsyncMutex::Guard AsyncMutex::lock_blocking()
{
    std::unique_lock held(mutex_);
    if (!locked_) {
        locked_ = true;
        return Guard(this);
    }
    auto waiter = std::make_shared<BlockingWaiter>();
    waiters_.push_back(waiter);
    waiter->ready.wait(held, [&] { return waiter->granted; });
    return Guard(this);
}

std::optional<AsyncMutex::Guard> AsyncMutex::try_lock()
{
    std::lock_guard held(mutex_);
    if (locked_) return std::nullopt;
    locked_ = true;
    return Guard(this);
}

void AsyncMutex::unlock()
{
    std::unique_lock held(mutex_);
    hand_over(held);
}

// Called with the mutex held by the caller's owner; passes ownership to the oldest waiter, or frees it.
void AsyncMutex::hand_over(std::unique_lock<std::mutex>& held)
{
    if (waiters_.empty()) {
        locked_ = false;
        return;
    }
    auto next = std::move(waiters_.front());
    waiters_.pop_front();
    next->granted = true;
    // A blocking waiter checks `granted` under the lock, so it may be notified after unlocking. A task
    // is resumed outside the lock because the channel may resume it inline on this thread.
    held.unlock();
    next->wake();
    held.lock();
}

}  // namespace platform::runtime
