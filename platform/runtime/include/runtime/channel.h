#pragma once
// A bounded multi-producer, single-consumer channel between tasks (and other threads, through
// `try_send`).
//
// `send` waits while the buffer holds `capacity` messages. Once the receiver is gone, sends return
// false at once. Once every sender is gone, `receive` hands out what is still buffered, then
// nothing. The channel holds no runtime resources of its own, so its handles may outlive the runtime.

#include <cstddef>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

#include "runtime/runtime.h"
#include "runtime/wakeup.h"

namespace platform::runtime {

namespace detail {

template <class T>
struct ChannelState {
    explicit ChannelState(std::size_t capacity) : capacity(capacity ? capacity : 1) {}

    std::mutex mutex;
    std::size_t capacity;
    std::deque<T> buffer;
    std::size_t senders = 1;
    bool receiver_gone = false;
    std::deque<std::shared_ptr<Wakeup>> waiting_senders;
    std::shared_ptr<Wakeup> waiting_receiver;

    static void wake(std::vector<std::shared_ptr<Wakeup>> waiters)
    {
        for (auto& waiter : waiters)
            if (waiter) waiter->signal();
    }
    std::shared_ptr<Wakeup> take_sender()
    {
        if (waiting_senders.empty()) return nullptr;
        auto waiter = std::move(waiting_senders.front());
        waiting_senders.pop_front();
        return waiter;
    }
};

// Removes a wait from its queue if the task is destroyed while waiting (runtime shutdown).
template <class T>
struct WaitRegistration {
    ChannelState<T>* state;
    std::shared_ptr<Wakeup> waiter;
    ~WaitRegistration()
    {
        std::lock_guard held(state->mutex);
        auto& senders = state->waiting_senders;
        std::erase(senders, waiter);
        if (state->waiting_receiver == waiter) state->waiting_receiver.reset();
    }
};

}  // namespace detail

template <class T>
class Sender {
public:
    Sender() = default;
    explicit Sender(std::shared_ptr<detail::ChannelState<T>> state) : state_(std::move(state)) {}
    Sender(const Sender& other) : state_(other.state_)
    {
        if (state_) {
            std::lock_guard held(state_->mutex);
            ++state_->senders;
        }
    }
    Sender(Sender&& other) noexcept : state_(std::move(other.state_)) {}
    Sender& operator=(Sender other) noexcept
    {
        std::swap(state_, other.state_);
        return *this;
    }
    ~Sender()
    {
        if (!state_) return;
        std::shared_ptr<Wakeup> receiver;
        {
            std::lock_guard held(state_->mutex);
            if (--state_->senders == 0) receiver = std::move(state_->waiting_receiver);
        }
        if (receiver) receiver->signal();
    }

    // Waits for room, then enqueues. False when the receiver is gone. The task owns its own
    // reference to the channel, so a temporary Sender may start a send.
    Task<bool> send(T value) const { return send_to(state_, std::move(value)); }

    // Enqueues without waiting; false when the buffer is full or the receiver is gone.
    bool try_send(T value) const
    {
        if (!state_) return false;
        std::shared_ptr<Wakeup> receiver;
        {
            std::lock_guard held(state_->mutex);
            if (state_->receiver_gone || state_->buffer.size() >= state_->capacity) return false;
            state_->buffer.push_back(std::move(value));
            receiver = std::move(state_->waiting_receiver);
        }
        if (receiver) receiver->signal();
        return true;
    }

private:
    static Task<bool> send_to(std::shared_ptr<detail::ChannelState<T>> state, T value)
    {
        if (!state) co_return false;
        auto executor = co_await asio::this_coro::executor;
        for (;;) {
            std::shared_ptr<Wakeup> waiter;
            std::shared_ptr<Wakeup> receiver;
            {
                std::lock_guard held(state->mutex);
                if (state->receiver_gone) co_return false;
                if (state->buffer.size() < state->capacity) {
                    state->buffer.push_back(std::move(value));
                    receiver = std::move(state->waiting_receiver);
                } else {
                    waiter = std::make_shared<Wakeup>(executor);
                    state->waiting_senders.push_back(waiter);
                }
            }
            if (!waiter) {
                if (receiver) receiver->signal();
                co_return true;
            }
            detail::WaitRegistration<T> registration{state.get(), waiter};
            co_await waiter->wait();
        }
    }

    std::shared_ptr<detail::ChannelState<T>> state_;
};

template <class T>
class Receiver {
public:
    Receiver() = default;
    explicit Receiver(std::shared_ptr<detail::ChannelState<T>> state) : state_(std::move(state)) {}
    Receiver(Receiver&&) noexcept = default;
    Receiver& operator=(Receiver&& other) noexcept
    {
        release();
        state_ = std::move(other.state_);
        return *this;
    }
    ~Receiver() { release(); }

    // The next message, or nothing once every sender is gone and the buffer is empty.
    Task<std::optional<T>> receive() const { return receive_from(state_); }

private:
    static Task<std::optional<T>> receive_from(std::shared_ptr<detail::ChannelState<T>> state)
    {
        if (!state) co_return std::nullopt;
        auto executor = co_await asio::this_coro::executor;
        for (;;) {
            std::shared_ptr<Wakeup> waiter;
            std::shared_ptr<Wakeup> sender;
            std::optional<T> message;
            {
                std::lock_guard held(state->mutex);
                if (!state->buffer.empty()) {
                    message.emplace(std::move(state->buffer.front()));
                    state->buffer.pop_front();
                    sender = state->take_sender();
                } else if (state->senders == 0) {
                    co_return std::nullopt;
                } else {
                    waiter = std::make_shared<Wakeup>(executor);
                    state->waiting_receiver = waiter;
                }
            }
            if (message) {
                if (sender) sender->signal();
                co_return message;
            }
            detail::WaitRegistration<T> registration{state.get(), waiter};
            co_await waiter->wait();
        }
    }

    void release()
    {
        if (!state_) return;
        std::vector<std::shared_ptr<Wakeup>> senders;
        {
            std::lock_guard held(state_->mutex);
            state_->receiver_gone = true;
            state_->buffer.clear();
            senders.assign(state_->waiting_senders.begin(), state_->waiting_senders.end());
            state_->waiting_senders.clear();
        }
        detail::ChannelState<T>::wake(std::move(senders));
        state_.reset();
    }

    std::shared_ptr<detail::ChannelState<T>> state_;
};

template <class T>
std::pair<Sender<T>, Receiver<T>> make_channel(std::size_t capacity)
{
    auto state = std::make_shared<detail::ChannelState<T>>(capacity);
    return {Sender<T>(state), Receiver<T>(state)};
}

}  // namespace platform::runtime
