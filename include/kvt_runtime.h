/* Runtime services: the millisecond clock and the 32-byte-aligned allocator.
 * Thread safety: all three may be called from any thread (the clock keeps one
 * guarded state per library, so it never runs backwards for any caller). */
#ifndef KVT_RUNTIME_H
#define KVT_RUNTIME_H

#include "fw_api.h"

FW_BEGIN_DECLS

/* Milliseconds since the first call (which returns 0); never runs backwards. */
FW_API uint32_t KVTTimerRead(void) FW_NOEXCEPT;

/* 32-byte-aligned block of size bytes, or null (also for sizes 0 and 0xFFFFFFFF). */
FW_API void* utilmalloc(uint32_t size) FW_NOEXCEPT;
/* Releases a block from utilmalloc; null is ignored. */
FW_API void utilfree(void* block) FW_NOEXCEPT;

FW_END_DECLS

#endif
