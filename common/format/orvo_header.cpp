// Reading and checking an Orvo header and frame index.
#include "common/format/orvo_header.h"

namespace fw {

bool OrvoReadHeader(const uint8_t* bytes, size_t size, uint64_t available, OrvoHeader& out) {
    out = OrvoHeader{};
    if (!bytes || size < kOrvoHeaderBytes) return false;
    for (uint32_t i = 0; i < kOrvoHeaderWords; ++i) out.words[i] = OrvoGet32(bytes + size_t{4} * i);
    if (!OrvoMagicAccepted(out.words[kOrvoHdrMagic])) return false;

    // Everything the header makes a reader allocate or index must be
    // plausible: tables and index inside the file and within reach of 32-bit
    // offsets, a frame count the index can hold, a picture of bounded size.
    const uint64_t first_packet = out.first_packet();
    if (first_packet > available) out.problems |= kOrvoTablesOutside;
    if (first_packet > 0xFFFFFFFFu) out.problems |= kOrvoBeyond32Bits;
    if (out.frames() > out.capacity()) out.problems |= kOrvoMoreFramesThanIndex;
    if (out.width() == 0 || out.height() == 0 || out.width() > kOrvoMaxPictureSide ||
        out.height() > kOrvoMaxPictureSide) {
        out.problems |= kOrvoBadPicture;
    }
    return true;
}

bool OrvoIndexSound(const uint32_t* index, uint32_t frames, uint64_t from, uint64_t limit) {
    uint64_t previous = from;
    for (uint32_t k = 0; k <= frames; ++k) {
        const uint64_t offset = index[k] & ~kOrvoKeyBit;
        if (offset < previous || offset > limit) return false;
        previous = offset;
    }
    return true;
}

void OrvoWordsFromFile(uint32_t* words, size_t count) {
    auto* bytes = reinterpret_cast<const uint8_t*>(words);
    for (size_t i = 0; i < count; ++i) words[i] = OrvoGet32(bytes + 4 * i);
}

}  // namespace fw
