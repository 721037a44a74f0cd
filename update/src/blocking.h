#pragma once
// Private: runs blocking work (HTTP, file writes) off the runtime's worker threads and resumes the
// awaiting task on its own executor with the result.
#include <asio/any_io_executor.hpp>
#include <asio/associated_executor.hpp>
#include <asio/async_result.hpp>
#include <asio/awaitable.hpp>
#include <asio/dispatch.hpp>
#include <asio/execution/outstanding_work.hpp>
#include <asio/prefer.hpp>
#include <asio/post.hpp>
#include <asio/thread_pool.hpp>
#include <asio/use_awaitable.hpp>

#include <type_traits>
#include <utility>

namespace update::detail {

asio::thread_pool& blocking_pool();

template <class F>
asio::awaitable<std::invoke_result_t<F&>> run_blocking(F work) {
  using R = std::invoke_result_t<F&>;
  auto initiate = [work = std::move(work)](auto handler) mutable {
    // Tracked, so the awaiting task's io_context does not run out of work while the pool works.
    auto resume_on = asio::prefer(asio::get_associated_executor(handler), asio::execution::outstanding_work.tracked);
    asio::post(blocking_pool(), [work = std::move(work), handler = std::move(handler), resume_on]() mutable {
      R result = work();
      asio::dispatch(resume_on, [handler = std::move(handler), result = std::move(result)]() mutable {
        std::move(handler)(std::move(result));
      });
    });
  };
  co_return co_await asio::async_initiate<const asio::use_awaitable_t<>&, void(R)>(std::move(initiate),
                                                                                   asio::use_awaitable);
}

}  // namespace update::detail
