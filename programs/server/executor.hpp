// The concrete types of the supervisor's I/O, named once.
#pragma once

#include <asio/basic_waitable_timer.hpp>
#include <asio/io_context.hpp>
#include <chrono>

namespace tessaril::server {

// The io_context's own executor rather than any_io_executor: no type erasure
// and no extra allocation on each asynchronous operation.
using Executor = asio::io_context::executor_type;
using Timer = asio::basic_waitable_timer<std::chrono::steady_clock,
                                         asio::wait_traits<std::chrono::steady_clock>, Executor>;

}  // namespace tessaril::server
