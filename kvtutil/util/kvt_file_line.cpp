// KVTFile line reading for list files and other text.
#include <cstring>

#include "kvtutil/util/kvt_file_record.h"

using namespace fw::kvtfile;

namespace {

// An unbuffered file reads ahead this much per call and keeps only the line.
constexpr uint32_t kProbe = 256;

}  // namespace

FW_API char* KVTFileGetLine(KVTFile* file, char* buffer, uint32_t size) FW_NOEXCEPT {
    if (buffer == nullptr) return nullptr;
    if (closed(file)) {
        if (size != 0) buffer[0] = '\0';
        return nullptr;
    }
    if (size <= 1) {
        if (size == 1) buffer[0] = '\0';
        return buffer;
    }
    to_reading(file);
    ensure_buffer(file);
    auto* out = reinterpret_cast<uint8_t*>(buffer);
    const uint32_t limit = size - 1;
    uint32_t n = 0;
    bool line_end = false;
    while (n < limit && !line_end) {
        if (file->capacity != 0) {
            if (file->cursor == file->fill && !refill(file)) break;
            const uint8_t* src = file->buffer + file->cursor;
            uint32_t take = file->fill - file->cursor;
            if (take > limit - n) take = limit - n;
            if (const void* lf = std::memchr(src, '\n', take)) {
                take = static_cast<uint32_t>(static_cast<const uint8_t*>(lf) - src) + 1;
                line_end = true;
            }
            std::memcpy(out + n, src, take);
            file->cursor += take;
            n += take;
        } else {
            // Positioned reads leave nothing behind, so reading past the line
            // end costs nothing: only the line is consumed.
            const uint32_t want = limit - n < kProbe ? limit - n : kProbe;
            uint32_t got = os_read_at(file->handle, out + n, want, file->base);
            if (got == 0) break;
            if (const void* lf = std::memchr(out + n, '\n', got)) {
                got = static_cast<uint32_t>(static_cast<const uint8_t*>(lf) - (out + n)) + 1;
                line_end = true;
            }
            file->base += got;
            n += got;
        }
    }
    while (n != 0 && (out[n - 1] == '\n' || out[n - 1] == '\r')) --n;
    out[n] = '\0';
    return buffer;
}
