// Opening an RLA image: the 740-byte big-endian header and the table of
// scanline offsets.
#include <algorithm>
#include <cstring>

#include "rla_reader.h"

namespace fw::rla {

namespace {

// Headers are read whole, so this buffer size only matters to KVTFileOpen.
constexpr uint32_t kHeaderBytes = 740, kBufferBytes = 4096;
constexpr uint32_t kMaxSide = 4096;
constexpr uint32_t kProgramAt = 400, kProgramBytes = 64;

uint32_t be16(const uint8_t* p) { return uint32_t{p[0]} << 8 | p[1]; }
int32_t s16(const uint8_t* p) { return static_cast<int16_t>(be16(p)); }

uint32_t aux_mask_of(const uint8_t* program) {
    const auto* end = program + kProgramBytes;
    const auto* open = std::find(program, end, '(');
    uint32_t mask = 0;
    // Letters are taken from just after the first '(' up to ')', a NUL or the end of the 64 bytes,
    // and no '(' gives mask 0. Each letter found in kAuxLetters sets the bit of its position, so
    // "(ZU)" gives bits 0 and 3, which is mask 9.
    for (const auto* p = open == end ? end : open + 1; p < end && *p && *p != ')'; ++p) {
        const char* at = std::strchr(kAuxLetters, *p);
        if (*p && at) mask |= 1u << (at - kAuxLetters);
    }
    return mask;
}

uint32_t panels_for(uint32_t mask) {
    // Mask 9 (Z and U) gives 4 panels. U alone gives 3, Z alone gives 2, and none of Z, U or N
    // gives 1.
    if ((mask & kAuxN) || ((mask & kAuxZ) && (mask & kAuxU))) return 4;
    if (mask & kAuxU) return 3;
    if (mask & kAuxZ) return 2;
    return 1;
}

}  // namespace

std::unique_ptr<RlaReader> rla_open(const char* name) {
    auto r = std::make_unique<RlaReader>();
    r->file.reset(KVTFileOpen(kBufferBytes, name, KVTFILE_READ));
    // Every early return drops r, and its FileCloser closes the file.
    if (!r->file) return nullptr;
    uint8_t h[kHeaderBytes];
    if (KVTFileGet(r->file.get(), h, kHeaderBytes) != kHeaderBytes) return nullptr;
    const int32_t left = s16(h + 8), right = s16(h + 10), bottom = s16(h + 12), top = s16(h + 14);
    // Either corner order works: left 0 and right 639 give width 640.
    r->width = static_cast<uint32_t>(std::abs(right - left) + 1);
    r->height = static_cast<uint32_t>(std::abs(top - bottom) + 1);
    const uint32_t revision = be16(h + 26);
    // Files are refused when a side is above 4096, when a checked header field differs from the
    // value shown, or when the revision is neither of the two shown.
    if (r->width > kMaxSide || r->height > kMaxSide || be16(h + 20) != 3 || be16(h + 658) != 8 ||
        be16(h + 662) != 8 || (revision != 0xFFFE && revision != 0xFFFD))
        return nullptr;
    r->has_matte = be16(h + 22) != 0;
    r->file_size = KVTFileSize(r->file.get());
    r->data_offset = kHeaderBytes + uint64_t{4} * r->height;
    // Files too short for the header and the offset table are refused, which also keeps data_size
    // from wrapping.
    if (r->file_size < r->data_offset) return nullptr;
    r->data_size = r->file_size - r->data_offset;
    r->scanlines.resize(r->height);
    for (uint32_t& s : r->scanlines) {
        uint8_t b[4];
        if (KVTFileGet(r->file.get(), b, 4) != 4) return nullptr;
        // Each entry is a 32-bit big-endian file offset, turned into an offset from data_offset.
        // With height 480, data_offset is 740 + 1920 = 2660, so an entry of 3000 becomes 340.
        const uint64_t at = uint64_t{be16(b)} << 16 | be16(b + 2);
        // Offsets that point before the data are left outside it on purpose.
        s = at >= r->data_offset ? static_cast<uint32_t>(std::min<uint64_t>(at - r->data_offset, UINT32_MAX))
                                 : UINT32_MAX;
    }
    // The table runs from the bottom line up when bottom < top.
    if (bottom < top) std::reverse(r->scanlines.begin(), r->scanlines.end());
    r->aux_mask = aux_mask_of(h + kProgramAt);
    // With 4 panels and width 640, output_width is 2560.
    r->output_width = r->width * panels_for(r->aux_mask);
    return r;
}

}  // namespace fw::rla
