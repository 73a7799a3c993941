// The flic reader: the 128-byte header, then frames of chunks read one after
// the other, wrapping round to frame 1 after the last.
#include <algorithm>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "flic_chunks.h"
#include "kvt_flic.h"
#include "kvt_strings.h"

namespace {

constexpr uint32_t kBufferBytes = 64000;
constexpr uint32_t kHeaderBytes = 128, kFrameHeaderBytes = 16;
constexpr uint16_t kFliMagic = 0xAF11, kFlcMagic = 0xAF12;
constexpr uint32_t kMaxSide = 8192;
constexpr int32_t kDefaultPeriod = -20000;  // 200 ms: a speed of 0 means 5 frames per second

uint32_t u16_at(const uint8_t* p) { return p[0] | (p[1] << 8); }
uint32_t u32_at(const uint8_t* p) { return u16_at(p) | (u16_at(p + 2) << 16); }

// FLC: the speed field is in milliseconds; the flic writer keeps a precise
// period (in 1/100000 s) in the creator field, with speed = that code / 100.
int32_t flc_period(const uint8_t* h) {
    const uint32_t speed_field = u32_at(h + 16);
    const int32_t creator = static_cast<int32_t>(u32_at(h + 26));
    if (creator < 0 && creator / 100 == static_cast<int32_t>(speed_field)) return creator;
    const uint32_t ms = speed_field == 0 || speed_field > 30000 ? 200 : speed_field;
    return -100 * static_cast<int32_t>(ms);
}

// FLI: the speed is in 1/70 s.
int32_t fli_period(const uint8_t* h) {
    const uint32_t speed = u16_at(h + 16);
    return speed == 0 ? kDefaultPeriod : -static_cast<int32_t>(speed * 100000 / 70);
}

// Reads the header and fills the record; false when it is no flic we play.
bool read_header(FlicReader& r) {
    uint8_t h[kHeaderBytes];
    if (KVTFileGet(r.file, h, kHeaderBytes) != kHeaderBytes) return false;
    const uint32_t magic = u16_at(h + 4);
    r.file_size = u32_at(h);
    r.frames = u16_at(h + 6);
    r.width = u16_at(h + 8);
    r.height = u16_at(h + 10);
    if (magic == kFliMagic) {
        r.frame1_offset = kHeaderBytes;
        r.period = fli_period(h);
    } else if (magic == kFlcMagic) {
        if (u16_at(h + 12) != 8) return false;
        r.frame1_offset = u32_at(h + 80);
        r.period = flc_period(h);
    } else {
        return false;
    }
    // A flic without frames or pictures has nothing to play; the size limit
    // holds for both kinds so that the picture stays bounded.
    if (r.frames == 0 || r.width == 0 || r.height == 0 || r.width > kMaxSide || r.height > kMaxSide)
        return false;
    if (r.frame1_offset < kHeaderBytes || r.frame1_offset >= KVTFileSize(r.file)) return false;
    r.pitch = (r.width + 3) & ~3u;
    r.padded_height = (r.height + 3) & ~3u;
    return true;
}

FlicReader* open_exact(const std::string& name) {
    if (name.size() >= sizeof(FlicReader::name)) return nullptr;
    KVTFile* file = KVTFileOpen(kBufferBytes, name.c_str(), KVTFILE_READ);
    if (!file) return nullptr;
    auto* r = new (std::nothrow) FlicReader{};
    if (!r) {
        KVTFileClose(file);
        return nullptr;
    }
    r->file = file;
    if (!read_header(*r)) {
        KVTFlicClose(r);
        return nullptr;
    }
    KVTFileSetPos(file, r->frame1_offset);
    std::memcpy(r->name, name.c_str(), name.size() + 1);
    return r;
}

void rewind(FlicReader& r) {
    KVTFileSetPos(r.file, r.frame1_offset);
    r.frame_index = 0;
}

// The pad columns and rows around the picture stay black.
void clear_pads(const FlicReader& r, uint8_t* picture) {
    for (uint32_t y = 0; y < r.height; ++y)
        std::memset(picture + size_t{y} * r.pitch + r.width, 0, r.pitch - r.width);
    std::memset(picture + size_t{r.height} * r.pitch, 0, size_t{r.padded_height - r.height} * r.pitch);
}

enum class Step { unread, drawn, new_palette };

// Decodes the frame at the current position.
Step next_frame(FlicReader& r, uint8_t* picture) {
    if (r.frame_index >= r.frames) rewind(r);
    if (r.frame_index == 0) std::memset(picture, 0, size_t{r.pitch} * r.padded_height);
    uint8_t h[kFrameHeaderBytes];
    const uint64_t start = KVTFileGetPos(r.file);
    if (KVTFileGet(r.file, h, kFrameHeaderBytes) != kFrameHeaderBytes) {
        KVTFileSetPos(r.file, start);
        return Step::unread;
    }
    const uint32_t size = u32_at(h);
    const uint32_t body_size = size > kFrameHeaderBytes ? size - kFrameHeaderBytes : 0;
    r.frame_size = body_size;
    bool palette_changed = false;
    // The body is read only as far as the file goes, so a damaged size never
    // makes the block larger than the file.
    const uint64_t left = KVTFileSize(r.file) - std::min(KVTFileSize(r.file), KVTFileGetPos(r.file));
    if (body_size <= left) {
        std::vector<uint8_t> body(body_size, 0);
        if (KVTFileGet(r.file, body.data(), body_size) == body_size) {
            const fw::flic::Canvas canvas{picture, r.pitch, r.width, r.height};
            palette_changed =
                fw::flic::draw_frame(body, u16_at(h + 6), canvas, std::span<uint8_t, 768>(r.palette));
        }
    } else {
        KVTFileSetPos(r.file, KVTFileSize(r.file));
    }
    if (r.frame_index == 0) clear_pads(r, picture);
    ++r.frame_index;
    return palette_changed ? Step::new_palette : Step::drawn;
}

}  // namespace

FlicReader* KVTFlicOpen(const char* name) FW_NOEXCEPT try {
    if (!name) return nullptr;
    if (HasExtension(name)) return open_exact(name);
    if (FlicReader* r = open_exact(std::string(name) + ".flc")) return r;
    return open_exact(std::string(name) + ".fli");
} catch (...) {
    return nullptr;
}

uint8_t KVTFlicGetNext(FlicReader* reader, uint8_t* picture) FW_NOEXCEPT {
    if (!reader || !reader->file) return 0;
    return next_frame(*reader, picture) == Step::new_palette ? 2 : 1;
}

uint8_t KVTFlicGoto(FlicReader* reader, uint32_t frame, uint8_t* picture) FW_NOEXCEPT {
    if (!reader || !reader->file) return 0;
    frame = std::min(frame, reader->frames);
    if (reader->frame_index >= frame) rewind(*reader);
    uint8_t result = 1;
    while (reader->frame_index < frame) {
        const Step s = next_frame(*reader, picture);
        if (s == Step::unread) return 0;
        if (s == Step::new_palette) result = 2;
    }
    return result;
}

uint8_t* KVTFlicGetPalette(FlicReader* reader) FW_NOEXCEPT { return reader ? reader->palette : nullptr; }

char* KVTFlicGetName(FlicReader* reader, char* buffer) FW_NOEXCEPT {
    if (!reader || !buffer) return buffer;
    std::memcpy(buffer, reader->name, std::strlen(reader->name) + 1);
    return buffer;
}

void KVTFlicClose(FlicReader* reader) FW_NOEXCEPT {
    if (!reader) return;
    if (reader->file) KVTFileClose(reader->file);
    *reader = FlicReader{};
    delete reader;
}
