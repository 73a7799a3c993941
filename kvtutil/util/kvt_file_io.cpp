// KVTFile byte transfers: the shared buffer, direction changes, and the plain
// byte reads and writes (KVTFileGetNB / KVTFilePutNB) everything else uses.
#include <cstring>

#include "common/runtime/runtime.h"
#include "kvtutil/util/kvt_file_record.h"

namespace fw::kvtfile {

void ensure_buffer(KVTFile* f) {
    if (f->buffer || f->capacity == 0) return;
    f->buffer = static_cast<uint8_t*>(utilmalloc(f->capacity));
    if (!f->buffer) {
        f->capacity = 0;
        f->fill = 0;
        f->cursor = 0;
    }
}

uint32_t flush_buffer(KVTFile* f) {
    const uint32_t waiting = f->cursor;
    if (waiting == 0) return 0;
    const uint32_t written = os_write_at(f->handle, f->buffer, waiting, f->base);
    // Bytes the system refused are dropped: the file ends where writing failed.
    if (written != waiting) f->write_failed = 1;
    f->base += written;
    f->cursor = 0;
    return written;
}

void emit_partial(KVTFile* f) {
    if (f->bit_count == 0) return;
    const uint8_t byte = f->bits;
    f->bits = 0;
    f->bit_count = 0;
    write_raw(f, &byte, 1);
}

void to_reading(KVTFile* f) {
    if (!f->writing) return;
    emit_partial(f);
    flush_buffer(f);
    f->writing = 0;
    f->fill = 0;
    f->cursor = 0;
    f->bits = 0;
    f->bit_count = 0;
}

void to_writing(KVTFile* f) {
    if (f->writing) return;
    // Buffered or not, writing starts at the byte that holds the next bit.
    f->base = position(f);
    f->writing = 1;
    f->fill = f->capacity;
    f->cursor = 0;
    f->bits = 0;
    f->bit_count = 0;
}

bool refill(KVTFile* f) {
    const uint32_t got = os_read_at(f->handle, f->buffer, f->capacity, f->base);
    if (got == 0) return false;
    f->fill = got;
    f->cursor = 0;
    f->base += got;
    return true;
}

uint32_t read_raw(KVTFile* f, uint8_t* dst, uint32_t n) {
    ensure_buffer(f);
    uint32_t done = 0;
    while (done < n) {
        const uint32_t avail = f->fill - f->cursor;
        if (avail != 0) {
            const uint32_t take = avail < n - done ? avail : n - done;
            std::memcpy(dst + done, f->buffer + f->cursor, take);
            f->cursor += take;
            done += take;
            continue;
        }
        const uint32_t want = n - done;
        if (want >= f->capacity) {
            // Large requests bypass the buffer, which stays empty.
            const uint32_t got = os_read_at(f->handle, dst + done, want, f->base);
            f->base += got;
            f->fill = 0;
            f->cursor = 0;
            done += got;
            break;
        }
        if (!refill(f)) break;
    }
    return done;
}

uint32_t write_raw(KVTFile* f, const uint8_t* src, uint32_t n) {
    if (f->base > kMaxOffset) {
        // After a failed seek there is no place to write to, buffered or not.
        f->write_failed = 1;
        return 0;
    }
    ensure_buffer(f);
    uint32_t earlier = f->cursor;  // waiting bytes of earlier calls
    uint32_t done = 0;
    while (done < n) {
        if (f->cursor != 0 || n - done <= f->fill - f->cursor) {
            const uint32_t room = f->fill - f->cursor;
            const uint32_t take = room < n - done ? room : n - done;
            if (take != 0) std::memcpy(f->buffer + f->cursor, src + done, take);
            f->cursor += take;
            done += take;
            if (done == n) break;
        }
        // The buffer is full, or empty and too small for what is left.
        const uint32_t waiting = f->cursor;
        const uint32_t written = flush_buffer(f);
        if (written != waiting) {
            // The lost bytes are the buffer's tail: count off those of this call.
            const uint32_t mine = waiting - earlier;
            const uint32_t lost = waiting - written;
            return done - (lost < mine ? lost : mine);
        }
        earlier = 0;
        if (n - done < f->fill) continue;
        const uint32_t rest = n - done;
        const uint32_t put = os_write_at(f->handle, src + done, rest, f->base);
        if (put != rest) f->write_failed = 1;
        f->base += put;
        done += put;
        break;
    }
    return done;
}

uint64_t known_size(KVTFile* f) {
    if (f->known_size == kUnknown) f->known_size = os_size(f->handle);
    return f->known_size;
}

}  // namespace fw::kvtfile

using namespace fw::kvtfile;

FW_API uint32_t KVTFileGetNB(KVTFile* file, void* dest, uint32_t count) FW_NOEXCEPT {
    if (closed(file) || count == 0 || dest == nullptr) return 0;
    to_reading(file);
    return read_raw(file, static_cast<uint8_t*>(dest), count);
}

FW_API uint32_t KVTFilePutNB(KVTFile* file, const void* source, uint32_t count) FW_NOEXCEPT {
    if (closed(file) || count == 0 || source == nullptr) return 0;
    to_writing(file);
    return write_raw(file, static_cast<const uint8_t*>(source), count);
}
