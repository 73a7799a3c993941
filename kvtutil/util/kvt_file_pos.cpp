// KVTFile positions: seeking, size and end tests, alignment and flushing.
#include <unistd.h>

#include "kvtutil/util/kvt_file_record.h"

using namespace fw::kvtfile;

namespace {

bool in_read_buffer(const KVTFile* f, uint64_t pos) {
    return !f->writing && f->cursor < f->fill && pos >= f->base - f->fill && pos < f->base;
}

// Where a seek lands: offsets the system refuses leave the base at all ones.
uint64_t seek_target(uint64_t pos) { return pos <= kMaxOffset ? pos : kUnknown; }

}  // namespace

FW_API uint64_t KVTFileGetPos(KVTFile* file) FW_NOEXCEPT {
    if (closed(file)) return 0;
    return position(file);
}

FW_API uint64_t KVTFileSetPos(KVTFile* file, uint64_t pos) FW_NOEXCEPT {
    if (closed(file)) return 0;
    const uint64_t now = position(file);
    if (pos == now) return now;
    const bool beyond_known = file->known_size != kUnknown && now > file->known_size;
    if (file->writing) {
        emit_partial(file);
        flush_buffer(file);
        file->base = seek_target(pos);
        file->cursor = 0;
    } else if (in_read_buffer(file, pos)) {
        file->cursor = static_cast<uint32_t>(pos - (file->base - file->fill));
    } else {
        file->fill = 0;
        file->cursor = 0;
        file->base = seek_target(pos);
    }
    file->bits = 0;
    file->bit_count = 0;
    // Leaving a spot past the known end: the file may have grown. Everything
    // written is out now, so the system knows by how much; a seek past the end
    // without writing does not make the file longer.
    if (beyond_known) file->known_size = os_size(file->handle);
    return now;
}

FW_API uint32_t KVTFileIsInBuffer(KVTFile* file, uint64_t pos) FW_NOEXCEPT {
    if (closed(file)) return 0;
    return in_read_buffer(file, pos) ? 1 : 0;
}

FW_API uint64_t KVTFileSize(KVTFile* file) FW_NOEXCEPT {
    if (closed(file)) return 0;
    const uint64_t size = known_size(file);
    const uint64_t pos = position(file);
    return size > pos ? size : pos;
}

FW_API uint32_t KVTFileAtEnd(KVTFile* file) FW_NOEXCEPT {
    if (closed(file)) return 1;
    return position(file) >= known_size(file) ? 1 : 0;
}

FW_API uint32_t KVTFileBitPos(KVTFile* file) FW_NOEXCEPT {
    if (closed(file)) return 0;
    return file->bit_count;
}

FW_API void KVTFileByteAlign(KVTFile* file) FW_NOEXCEPT {
    if (closed(file)) return;
    if (file->writing) {
        emit_partial(file);
    } else {
        file->bits = 0;
        file->bit_count = 0;
    }
}

FW_API void KVTFileAlign(KVTFile* file, uint32_t alignment) FW_NOEXCEPT {
    if (closed(file) || alignment == 0) return;
    KVTFileByteAlign(file);
    const uint64_t pos = position(file);
    const uint64_t rem = pos % alignment;
    if (rem == 0) return;
    const uint64_t target = pos + (alignment - rem);
    if (target < pos) return;
    const uint64_t end = KVTFileSize(file);
    if (target <= end) {
        KVTFileSetPos(file, target);
        return;
    }
    // The target lies past the end: extend the file with zero bytes.
    KVTFileSetPos(file, end);
    to_writing(file);
    static const uint8_t zeros[4096] = {};
    uint64_t left = target - end;
    while (left != 0) {
        const uint32_t n = left < sizeof zeros ? static_cast<uint32_t>(left) : sizeof zeros;
        if (write_raw(file, zeros, n) != n) break;
        left -= n;
    }
}

FW_API uint32_t KVTFileFlush(KVTFile* file, uint32_t hard) FW_NOEXCEPT {
    if (closed(file)) return 0;
    if (file->writing) {
        emit_partial(file);
        const bool held = file->cursor != 0;
        flush_buffer(file);
        // An unbuffered file has written straight through; commit it too.
        if (hard != 0 && (held || file->capacity == 0) && ::fsync(file->handle) != 0) file->write_failed = 1;
    } else {
        file->bits = 0;
        file->bit_count = 0;
    }
    return file->write_failed ? 0 : 1;
}
