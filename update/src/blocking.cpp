/*
 * Holds the two-thread pool that run_blocking posts to, created on first use.
 */
#include "blocking.h"

namespace update::detail {

asio::thread_pool& blocking_pool() {
  static asio::thread_pool pool(2);
  return pool;
}

}  // namespace update::detail
