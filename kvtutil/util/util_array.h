// A typed array from utilmalloc, released with utilfree when it goes away.
#pragma once

#include <cstdint>
#include <cstring>
#include <memory>
#include <span>

#include "kvt_runtime.h"

namespace fw {

struct UtilFree {
    void operator()(void* p) const { utilfree(p); }
};

template <typename T>
class UtilArray {
public:
    UtilArray() = default;
    // Zero-filled; empty (and false) when count is 0, too large or memory is short.
    bool allocate(uint64_t count) {
        block_.reset();
        size_ = 0;
        const uint64_t bytes = count * sizeof(T);
        if (count == 0 || bytes >= 0xFFFFFFFFu || bytes / sizeof(T) != count) return false;
        block_.reset(static_cast<T*>(utilmalloc(static_cast<uint32_t>(bytes))));
        if (!block_) return false;
        std::memset(static_cast<void*>(block_.get()), 0, static_cast<size_t>(bytes));
        size_ = static_cast<size_t>(count);
        return true;
    }
    void reset() {
        if (block_) std::memset(static_cast<void*>(block_.get()), 0, size_ * sizeof(T));
        block_.reset();
        size_ = 0;
    }
    T* data() const { return block_.get(); }
    size_t size() const { return size_; }
    std::span<T> span() const { return {block_.get(), size_}; }
    T& operator[](size_t i) const { return block_.get()[i]; }
    explicit operator bool() const { return block_ != nullptr; }

private:
    std::unique_ptr<T, UtilFree> block_;
    size_t size_ = 0;
};

}  // namespace fw
