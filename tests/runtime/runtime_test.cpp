/*
 * Drives the coroutine runtime from a plain test thread: channels, intervals, blocking work, the
 * async mutex and shutdown. Each test makes its own Runtime, spawns tasks on it and watches them
 * through atomics, promises or two helpers, one that polls a condition and one that turns a task
 * into a blocking call. The coroutine lambdas capture nothing and take their state as parameters,
 * since captures live in the closure while parameters live in the coroutine frame. Reference
 * parameters still point at the test's locals, which therefore have to outlive the task's use of
 * them.
 */
#include <atomic>
#include <chrono>
#include <future>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include <runtime/async_mutex.h>
#include <runtime/channel.h>
#include <runtime/runtime.h>

using namespace platform::runtime;
using namespace std::chrono_literals;

namespace {

// Waits on the calling (non-worker) thread until `done` holds; false after a generous deadline.
template <class F>
bool eventually(F done)
{
    // The sleep is the loop's step, so a condition that already holds returns at once; otherwise
    // it is tried again about every millisecond.
    for (auto deadline = Clock::now() + 10s; Clock::now() < deadline; std::this_thread::sleep_for(1ms))
        if (done()) return true;
    return false;
}

// Runs a task to completion and hands its result to the calling thread.
template <class T>
T run(Runtime& runtime, Task<T> task)
{
    // The wrapper only refers to this promise; the wait in future.get() keeps it in scope until a
    // result is set. T cannot be void, because set_value is handed the awaited value.
    std::promise<T> promise;
    auto future = promise.get_future();
    auto wrapper = [](Task<T> inner, std::promise<T>& out) -> Task<void> {
        try {
            out.set_value(co_await std::move(inner));
        } catch (...) {
            // Carries a task's exception over to the calling thread, where get() rethrows it. Left
            // unset, the promise would keep that thread waiting.
            out.set_exception(std::current_exception());
        }
    };
    auto started = wrapper(std::move(task), promise);
    runtime.spawn(std::move(started));
    return future.get();
}

}  // namespace

// Pushes 200 numbers through a buffer of three, so the producer can run at most a few sends ahead
// of the consumer. The test keeps its own copy of the sender, so the channel stays open after the
// producer returns and the consumer stops by count.
TEST(Channel, DeliversInOrderAcrossSendersWaitingForRoom)
{
    Runtime runtime;
    auto [sender, receiver] = make_channel<int>(3);
    auto producer = [](Sender<int> out) -> Task<void> {
        for (int i = 0; i < 200; ++i) co_await out.send(i);
    };
    auto started = producer(sender);
    runtime.spawn(std::move(started));

    auto consume = [](Receiver<int>& in) -> Task<std::vector<int>> {
        std::vector<int> seen;
        while (seen.size() < 200) {
            auto message = co_await in.receive();
            if (!message) break;
            seen.push_back(*message);
        }
        co_return seen;
    };
    auto seen = run(runtime, consume(receiver));
    // Fatal on a mismatch, because the loop below indexes all 200 elements and an early end of the
    // channel leaves fewer.
    ASSERT_EQ(seen.size(), 200u);
    for (int i = 0; i < 200; ++i) EXPECT_EQ(seen[i], i);
}

TEST(Channel, SenderWaitsWhileBufferIsFull)
{
    Runtime runtime;
    auto [sender, receiver] = make_channel<int>(3);
    std::atomic<int> sent = 0;
    auto producer = [](Sender<int> out, std::atomic<int>& count) -> Task<void> {
        for (int i = 0; i < 4; ++i) {
            co_await out.send(i);
            ++count;
        }
    };
    auto started = producer(sender, sent);
    runtime.spawn(std::move(started));

    ASSERT_TRUE(eventually([&] { return sent == 3; }));
    // The count passes through 3 on its way to 4, so seeing 3 once proves little; this pause gives
    // a fourth send time to show itself.
    std::this_thread::sleep_for(50ms);
    EXPECT_EQ(sent, 3) << "the fourth send must wait for room";
    EXPECT_FALSE(sender.try_send(99));

    // Taking 0 frees one of the three places, which lets the waiting send of 3 finish and brings
    // the count to 4.
    EXPECT_EQ(run(runtime, receiver.receive()), std::optional<int>(0));
    EXPECT_TRUE(eventually([&] { return sent == 4; }));
}

TEST(Channel, EndsOfAClosedChannel)
{
    Runtime runtime;
    {  // every sender gone: a waiting receive returns nothing
        auto [sender, receiver] = make_channel<int>(2);
        std::promise<std::optional<int>> result;
        auto consume = [](Receiver<int> in, std::promise<std::optional<int>>& out) -> Task<void> {
            out.set_value(co_await in.receive());
        };
        auto started = consume(std::move(receiver), result);
        runtime.spawn(std::move(started));
        {
            // Moving into a local of this inner block destroys the last sender at its closing
            // brace, while the binding itself lives on to the end of the case.
            auto gone = std::move(sender);
        }
        EXPECT_EQ(result.get_future().get(), std::nullopt);
    }
    {  // what was buffered before the last sender went is still delivered
        auto [sender, receiver] = make_channel<int>(2);
        ASSERT_TRUE(sender.try_send(1));
        ASSERT_TRUE(sender.try_send(2));
        {
            auto gone = std::move(sender);
        }
        EXPECT_EQ(run(runtime, receiver.receive()), std::optional<int>(1));
        EXPECT_EQ(run(runtime, receiver.receive()), std::optional<int>(2));
        EXPECT_EQ(run(runtime, receiver.receive()), std::nullopt);
    }
    {  // receiver gone: a send waiting for room and later sends report failure
        auto [sender, receiver] = make_channel<int>(1);
        ASSERT_TRUE(sender.try_send(1));
        std::promise<bool> waiting_send;
        auto produce = [](Sender<int> out, std::promise<bool>& done) -> Task<void> {
            done.set_value(co_await out.send(2));
        };
        auto started = produce(sender, waiting_send);
        runtime.spawn(std::move(started));
        // Gives the task time to start waiting in its send. Should it be slower, the send meets a
        // channel without a receiver and has to report false all the same.
        std::this_thread::sleep_for(20ms);
        {
            auto gone = std::move(receiver);
        }
        EXPECT_FALSE(waiting_send.get_future().get());
        EXPECT_FALSE(run(runtime, sender.send(3)));
        EXPECT_FALSE(sender.try_send(4));
    }
}

TEST(Interval, FirstTickAtOnceThenEveryPeriod)
{
    Runtime runtime;
    auto first = [](Executor executor) -> Task<Clock::duration> {
        Interval interval(executor, 1h);
        auto start = Clock::now();
        co_await interval.tick();
        co_return Clock::now() - start;
    };
    // With a period of an hour, the half-hour limit tells an immediate tick from a delayed one
    // however slow the machine is.
    EXPECT_LT(run(runtime, first(runtime.executor())), 30min);

    auto four = [](Executor executor) -> Task<Clock::duration> {
        Interval interval(executor, 20ms);
        auto start = Clock::now();
        for (int i = 0; i < 4; ++i) co_await interval.tick();
        co_return Clock::now() - start;
    };
    // Four ticks fall at 0, 20, 40 and 60 ms, so three periods pass. There is no upper bound, as a
    // busy machine may run late.
    EXPECT_GE(run(runtime, four(runtime.executor())), 60ms);
}

TEST(Runtime, BlockingWorkRunsOffTheWorkersAndReturnsItsResult)
{
    Runtime runtime;
    auto task = []() -> Task<std::pair<std::thread::id, std::thread::id>> {
        auto worker = std::this_thread::get_id();
        auto job = [] { return std::this_thread::get_id(); };
        auto pool_thread = co_await blocking(std::move(job));
        co_return std::pair{worker, pool_thread};
    };
    auto [worker, pool_thread] = run(runtime, task());
    EXPECT_NE(worker, pool_thread);

    // The exception crosses two threads: from the pool through co_await into the task, then
    // through run's promise to the test.
    auto failing = []() -> Task<int> {
        auto job = []() -> int { throw std::runtime_error("disk on fire"); };
        co_return co_await blocking(std::move(job));
    };
    EXPECT_THROW(run(runtime, failing()), std::runtime_error);
}

// Eight tasks and the test thread each add 1 to a shared counter 500 times. Every task gets its
// own copy of the Slot, so the total comes out right only if copies share one value and one lock.
TEST(AsyncMutex, ExcludesTasksAndTheBlockingThreadUnderContention)
{
    Runtime runtime(4);
    Slot<long> counter;
    constexpr int tasks = 8, rounds = 500;
    std::atomic<int> finished = 0;
    for (int t = 0; t < tasks; ++t) {
        auto add = [](Slot<long> slot, std::atomic<int>& done) -> Task<void> {
            for (int i = 0; i < rounds; ++i) {
                auto value = co_await slot.lock();
                // Read and write are separate steps with a suspension between them in some rounds
                // (i = 0, 7, 14 and so on), so a second holder would overwrite an update and lower
                // the total.
                long seen = *value;
                if (i % 7 == 0) co_await sleep(0ms);  // suspend while holding the lock
                *value = seen + 1;
            }
            ++done;
        };
        auto started = add(counter, finished);
        runtime.spawn(std::move(started));
    }
    for (int i = 0; i < rounds; ++i) {
        auto value = counter.lock_blocking();
        ++*value;
    }
    ASSERT_TRUE(eventually([&] { return finished == tasks; }));
    // (8 + 1) * 500 = 4500.
    EXPECT_EQ(*counter.lock_blocking(), long(tasks + 1) * rounds);
}

// Parks tasks at different kinds of wait, then shuts down under them. Both slots are declared
// outside the runtime's block so that their locks can be examined once it is gone.
TEST(Shutdown, SuspendedTasksAreDroppedWithoutHangOrCrash)
{
    Slot<std::string> slot;
    auto held_by_ui = std::make_unique<Slot<std::string>::Lock>(slot.lock_blocking());
    Slot<int> held_by_task;
    {
        Runtime runtime;
        auto [sender, receiver] = make_channel<int>(1);
        auto receiving = [](Receiver<int> in) -> Task<void> {
            co_await sleep(1h);  // keeps the receiver until shutdown destroys the task
            (void)in;
        };
        auto receiver_task = receiving(std::move(receiver));
        runtime.spawn(std::move(receiver_task));
        std::atomic<int> ready = 0;

        auto sleeper = [](std::atomic<int>& up) -> Task<void> {
            ++up;
            co_await sleep(1h);
        };
        // The channel holds one message, so the first send completes and is counted, and the
        // second finds the buffer full.
        auto blocked_sender = [](Sender<int> out, std::atomic<int>& up) -> Task<void> {
            co_await out.send(1);
            ++up;
            co_await out.send(2);  // full: waits forever
        };
        // Counted before the lock is requested, since the lock is not granted while the test holds
        // it.
        auto lock_waiter = [](Slot<std::string> s, std::atomic<int>& up) -> Task<void> {
            ++up;
            auto value = co_await s.lock();  // the UI thread holds it
            *value = "written after shutdown?";
        };
        // Counted after the lock is taken, so the total of 5 proves that this task owns it at
        // shutdown.
        auto lock_holder = [](Slot<int> s, std::atomic<int>& up) -> Task<void> {
            auto value = co_await s.lock();
            ++up;
            co_await sleep(1h);
        };
        auto interval = [](Executor executor, std::atomic<int>& up) -> Task<void> {
            Interval ticks(executor, 1h);
            co_await ticks.tick();
            ++up;
            co_await ticks.tick();
        };
        auto a = sleeper(ready);
        auto b = blocked_sender(sender, ready);
        auto c = lock_waiter(slot, ready);
        auto d = lock_holder(held_by_task, ready);
        auto e = interval(runtime.executor(), ready);
        runtime.spawn(std::move(a));
        runtime.spawn(std::move(b));
        runtime.spawn(std::move(c));
        runtime.spawn(std::move(d));
        runtime.spawn(std::move(e));
        ASSERT_TRUE(eventually([&] { return ready == 5; }));
        // Tasks count themselves before their last co_await; this gives them time to be really
        // suspended there.
        std::this_thread::sleep_for(20ms);
        runtime.shutdown();
        runtime.spawn(sleep(1h));  // after shutdown: dropped
        EXPECT_FALSE(sender.try_send(3)) << "the receiving task is gone";
    }
    held_by_ui.reset();  // hands over to nobody: the waiting task is gone
    EXPECT_EQ(*slot.lock_blocking(), "");
    // The task that held this lock was destroyed, and its guard with it.
    EXPECT_TRUE(held_by_task.lock_blocking().operator->() != nullptr);
}
