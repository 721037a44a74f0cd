#pragma once
// A mutex for data shared between tasks and the UI thread: tasks lock it asynchronously (they are
// suspended, not blocked, while they wait); the UI thread locks it with a blocking wait. Waiters are
// served in arrival order and ownership passes directly to the next one on unlock.

#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>

#include "runtime/runtime.h"

namespace platform::runtime {

class AsyncMutex {
public:
    class Guard {
    public:
        Guard() = default;
        Guard(Guard&& other) noexcept : mutex_(std::exchange(other.mutex_, nullptr)) {}
        Guard& operator=(Guard&& other) noexcept
        {
            unlock();
            mutex_ = std::exchange(other.mutex_, nullptr);
            return *this;
        }
        ~Guard() { unlock(); }

        void unlock()
        {
            if (mutex_) std::exchange(mutex_, nullptr)->unlock();
        }
        bool owns_lock() const { return mutex_ != nullptr; }

    private:
        friend class AsyncMutex;
        explicit Guard(AsyncMutex* mutex) : mutex_(mutex) {}
        AsyncMutex* mutex_ = nullptr;
    };

    AsyncMutex() = default;
    AsyncMutex(const AsyncMutex&) = delete;
    AsyncMutex& operator=(const AsyncMutex&) = delete;

    // From a task. The mutex must outlive the returned task.
    Task<Guard> lock();
    // From a thread that is not a runtime worker (a worker would stall the tasks it runs).
    Guard lock_blocking();
    std::optional<Guard> try_lock();

    struct Waiter;

private:
    void unlock();
    void hand_over(std::unique_lock<std::mutex>& held);

    std::mutex mutex_;
    bool locked_ = false;
    std::deque<std::shared_ptr<Waiter>> waiters_;
};

// A value shared between tasks and the UI thread, guarded by an AsyncMutex. Copies share the value.
template <class T>
class Slot {
public:
    class Lock {
    public:
        T& operator*() const { return *value_; }
        T* operator->() const { return value_; }

    private:
        friend class Slot;
        Lock(AsyncMutex::Guard guard, std::shared_ptr<void> keep, T* value)
            : keep_(std::move(keep)), guard_(std::move(guard)), value_(value)
        {
        }
        // keep_ comes first so that the lock is released before the last reference to the slot goes.
        std::shared_ptr<void> keep_;
        AsyncMutex::Guard guard_;
        T* value_;
    };

    Slot() : shared_(std::make_shared<Shared>()) {}
    explicit Slot(T value) : shared_(std::make_shared<Shared>(std::move(value))) {}

    Task<Lock> lock() const { return lock_shared(shared_); }
    Lock lock_blocking() const
    {
        auto guard = shared_->mutex.lock_blocking();
        return Lock(std::move(guard), shared_, &shared_->value);
    }

private:
    struct Shared {
        Shared() = default;
        explicit Shared(T initial) : value(std::move(initial)) {}
        AsyncMutex mutex;
        T value{};
    };

    static Task<Lock> lock_shared(std::shared_ptr<Shared> shared)
    {
        auto guard = co_await shared->mutex.lock();
        co_return Lock(std::move(guard), shared, &shared->value);
    }

    std::shared_ptr<Shared> shared_;
};

}  // namespace platform::runtime
