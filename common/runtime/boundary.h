// The one exception boundary of an exported function. Inside the libraries
// code is C++ with RAII and may throw (allocation); the C interface never lets
// an exception out. Every export whose work may throw runs it through
// export_boundary, which turns any exception into the export's failure value,
// or has its whole body in a function-try-block whose handler returns that
// value (and marks the handle failed where the handle has such a mark).
//
// Thread safety: stateless.
#pragma once

#include <utility>

namespace fw {

// Runs `body` and returns its result, or `failed` when it throws.
template <typename R, typename Body>
R export_boundary(R failed, Body&& body) noexcept {
    try {
        return std::forward<Body>(body)();
    } catch (...) {
        return failed;
    }
}

// For exports without a result: an exception ends the work and is dropped.
template <typename Body>
void export_boundary(Body&& body) noexcept {
    try {
        std::forward<Body>(body)();
    } catch (...) {
    }
}

}  // namespace fw
