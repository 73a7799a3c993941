// utilmalloc / utilfree: 32-byte-aligned blocks. The byte before a block holds
// its distance from the raw allocation (33..64), the byte before that an origin
// tag (0: heap block).
#include <cstdlib>

#include "common/runtime/runtime.h"

FW_API void* utilmalloc(uint32_t size) FW_NOEXCEPT {
    if (size == 0 || size == 0xFFFFFFFFu) return nullptr;
    auto* raw = static_cast<unsigned char*>(std::malloc(static_cast<size_t>(size) + 64));
    if (!raw) return nullptr;
    const unsigned distance = 64 - static_cast<unsigned>(reinterpret_cast<uintptr_t>(raw) % 32);
    unsigned char* block = raw + distance;
    block[-1] = static_cast<unsigned char>(distance);
    block[-2] = 0;
    return block;
}

FW_API void utilfree(void* block) FW_NOEXCEPT {
    if (!block) return;
    auto* p = static_cast<unsigned char*>(block);
    std::free(p - p[-1]);
}
