// SPDX-License-Identifier: MIT
// Work on the chip with the GIL released, safe for a thread that is still
// inside a call when the interpreter exits.
//
// A thread that asks for the GIL back after the interpreter began to
// finalize (a daemon thread, or one Python gave up waiting for after Ctrl+C)
// is ended where it asks, by pthread_exit. That unwinds the thread's stack
// with abi::__forced_unwind, which ends the whole process in std::terminate
// if it reaches a noexcept frame: a destructor such as
// pybind11::gil_scoped_release's, which takes the GIL back. So the GIL is
// taken back here in plain code that lets the unwinding pass, after the work
// is done and the connection's lock given back, and the work's own exception
// is thrown only once the GIL is held again.
#pragma once

#include <pybind11/pybind11.h>
#include <cxxabi.h>

#include <exception>
#include <optional>
#include <type_traits>
#include <utility>

namespace horaluxpy {

// Runs body with the GIL released; returns what it returned, or throws what
// it threw, with the GIL held again.
template <typename Body>
auto WithoutGil(Body&& body) -> decltype(body()) {
  using Result = decltype(body());
  if constexpr (std::is_void_v<Result>) {
    WithoutGil([&body] {
      body();
      return true;
    });
  } else {
    std::exception_ptr failure;
    std::optional<Result> result;
    PyThreadState* const state = PyEval_SaveThread();
    try {
      result.emplace(body());
    } catch (abi::__forced_unwind&) {
      throw;  // the thread is being ended without the GIL: let it go
    } catch (...) {
      failure = std::current_exception();
    }
    PyEval_RestoreThread(state);  // a thread too late for the interpreter ends here
    if (failure) std::rethrow_exception(failure);
    return std::move(*result);
  }
}

}  // namespace horaluxpy
