#pragma once
// The tasks that closing the window waits for (AppStateBase::spawn_finished_before_close).

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <mutex>

namespace ui::detail {

class ClosingTasks {
public:
    void add()
    {
        std::lock_guard lock(mutex_);
        ++running_;
    }
    void remove()
    {
        std::lock_guard lock(mutex_);
        if (--running_ == 0) ended_.notify_all();
    }
    // Whether every task has ended by `deadline`.
    bool wait_until(std::chrono::steady_clock::time_point deadline)
    {
        std::unique_lock lock(mutex_);
        return ended_.wait_until(lock, deadline, [this] { return running_ == 0; });
    }

private:
    std::mutex mutex_;
    std::condition_variable ended_;
    std::size_t running_ = 0;
};

}  // namespace ui::detail
