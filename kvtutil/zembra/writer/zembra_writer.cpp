// Zembra file writer: header and tables are written last, over the room left
// for them; the tree chunk comes from the statistics of every frame's codes.
#include "kvtutil/zembra/writer/zembra_writer.h"

#include <memory>

#include "kvt_file.h"
#include "kvt_huff.h"
#include "kvt_zembra.h"
#include "kvtutil/audio/delta_coding.h"

namespace fw::zembra {
namespace {

// These deleters close the file and the coders on every early return.
struct FileCloser {
    void operator()(KVTFile* f) const { KVTFileClose(f); }
};
struct HuffCloser {
    void operator()(HuffCoder* c) const { HuffClose(c); }
};
using HuffPtr = std::unique_ptr<HuffCoder, HuffCloser>;

// Magic plus 5 words, 7 track-info words, the tree size, 4 node sizes, 7 track words and the
// reserved word: 4 + 20 + 28 + 4 + 16 + 28 + 4 = 104 bytes.
constexpr uint32_t kHeaderBytes = 104;

struct Coders {
    std::array<HuffPtr, 4> value;  // map, colour, full, type
    std::array<HuffPtr, 4> bytes;  // delta sound
    // All eight coders are opened before any is checked, so those opened ahead of a failed one are
    // still released by their pointers.
    bool open() {
        for (auto& c : value) c.reset(HuffOpen(0));
        for (auto& c : bytes) c.reset(HuffOpen(1));
        for (auto& c : value)
            if (!c) return false;
        for (auto& c : bytes)
            if (!c) return false;
        return true;
    }
};

uint64_t pos(KVTFile* f) { return KVTFileGetPos(f); }

void put_zeros(KVTFile* f, uint64_t count) {
    for (uint64_t i = 0; i < count; ++i) KVTFilePut8(f, 0);
}

// The tree chunk; returns false when a tree cannot be built. Node storage
// sizes: 4 bytes per node of each tree.
bool write_trees(KVTFile* f, Coders& c, std::span<const FrameSpec> frames,
                 std::array<uint32_t, 4>& node_sizes) {
    // Statistics count every tree code of every frame, calling HuffInitLasts at each frame start
    // as write_picture does, so the trees fit the codes encoded later; raw codes are left out.
    for (auto& v : c.value) HuffInitStats(v.get());
    for (const FrameSpec& frame : frames) {
        for (auto& v : c.value) HuffInitLasts(v.get());
        for (const PictureCode& code : frame.picture) {
            if (code.tree < 4) HuffAddStat(c.value[code.tree].get(), code.value);
        }
    }
    for (uint32_t t = 0; t < 4; ++t) {
        HuffSetOutput(c.value[t].get(), f);
        const int32_t r = HuffStartEncode(c.value[t].get());
        if (r < 0) return false;
        // Node storage comes from the start result: r = 40 gives (40 - 16) / 8 = 3 and 4 * 7 = 28
        // bytes; r = 12 gives 0, and any other r below 24 gives 4.
        const uint32_t internal = r >= 16 + 8 ? static_cast<uint32_t>(r - 16) / 8 : 0;
        node_sizes[t] = r == 12 ? 0 : 4 * (2 * internal + 1);
    }
    // The tree chunk ends on a byte boundary, so tree_size counts whole bytes.
    KVTFileByteAlign(f);
    return true;
}

// Tree codes go to the file through the coders whose output write_trees set to f; raw codes of
// width 0 write nothing.
void write_picture(KVTFile* f, Coders& c, const FrameSpec& frame) {
    for (auto& v : c.value) HuffInitLasts(v.get());
    for (const PictureCode& code : frame.picture) {
        if (code.tree < 4) {
            HuffEncode(c.value[code.tree].get(), code.value);
        } else if (code.width) {
            KVTFilePutBits(f, code.value, code.width);
        }
    }
    KVTFileByteAlign(f);
}

bool write_sound(KVTFile* f, Coders& c, const SoundChunk& s, uint32_t track_word) {
    const uint64_t start = pos(f);
    // A zero length word is patched once the chunk's end is known; the length counts itself, so an
    // empty chunk has length 4.
    KVTFilePut32(f, 0);
    // Given data, or a chunk with no samples, is copied as it is; only pcm with empty data is
    // delta coded.
    if (!s.data.empty() || s.pcm.empty()) {
        KVTFilePut(f, s.data.data(), static_cast<uint32_t>(s.data.size()));
    } else {
        KVTFilePut32(f, s.unpacked.value_or(static_cast<uint32_t>(s.pcm.size())));
        // The track word's 16-bit and stereo flags pick the sample format.
        const DeltaFormat format{(track_word & ZEMB_TRACK_16BIT) != 0, (track_word & ZEMB_TRACK_STEREO) != 0};
        std::array<HuffCoder*, 4> coders{c.bytes[0].get(), c.bytes[1].get(), c.bytes[2].get(),
                                         c.bytes[3].get()};
        // A zero result from delta_encode fails the whole write.
        if (delta_encode(f, s.pcm, format, delta_params(s.quality, format.wide), coders) == 0) return false;
    }
    const uint64_t end = pos(f);
    KVTFileSetPos(f, start);
    KVTFilePut32(f, static_cast<uint32_t>(end - start));
    KVTFileSetPos(f, end);
    return true;
}

// One frame; returns its type byte, or -1 on failure.
int write_frame(KVTFile* f, Coders& c, const MovieSpec& movie, const FrameSpec& frame, uint32_t& size) {
    const uint64_t start = pos(f);
    int type = 0;
    // Type bit 0 marks a palette chunk and bit t + 1 marks sound track t, matching the write
    // order: palette, tracks 0 to 6, then the picture.
    if (!frame.palette_chunk.empty()) {
        KVTFilePut(f, frame.palette_chunk.data(), static_cast<uint32_t>(frame.palette_chunk.size()));
        type |= 1;
    }
    for (uint32_t t = 0; t < 7; ++t) {
        if (!frame.sound[t]) continue;
        if (!write_sound(f, c, *frame.sound[t], movie.tracks[t])) return -1;
        type |= 2 << t;
    }
    write_picture(f, c, frame);
    KVTFilePut(f, frame.trailing.data(), static_cast<uint32_t>(frame.trailing.size()));
    // Pads the frame to a multiple of 4 bytes, since readers round sizes down to one; the recorded
    // size includes the padding.
    put_zeros(f, (4 - (pos(f) - start) % 4) % 4);
    size = static_cast<uint32_t>(pos(f) - start);
    return type;
}

}  // namespace

bool write_zembra(const char* path, const MovieSpec& movie, std::span<const FrameSpec> frames) {
    std::unique_ptr<KVTFile, FileCloser> file(KVTFileCreate(65536, path));
    KVTFile* f = file.get();
    Coders coders;
    if (!f || !coders.open()) return false;
    const auto m = static_cast<uint32_t>(frames.size());
    // The header's frame count leaves out the ring frame, which still gets a table entry.
    const uint32_t n = m - (movie.flags & ZEMB_RING_FRAME ? 1 : 0);
    for (uint32_t i = 0; i < movie.lead_bytes; ++i) KVTFilePut8(f, 'x');
    const uint64_t base = pos(f);
    // Reserves room for the header plus a 4-byte size and a type byte per frame, filled in once
    // the frames are written; the trees follow at once.
    put_zeros(f, kHeaderBytes + 5ull * m);

    std::array<uint32_t, 4> node_sizes{};
    const uint64_t tree_start = pos(f);
    if (!write_trees(f, coders, frames, node_sizes)) return false;
    const auto tree_size = static_cast<uint32_t>(pos(f) - tree_start);

    std::vector<uint32_t> sizes(m);
    std::vector<uint8_t> types(m);
    for (uint32_t k = 0; k < m; ++k) {
        const int type = write_frame(f, coders, movie, frames[k], sizes[k]);
        if (type < 0) return false;
        types[k] = static_cast<uint8_t>(type);
    }
    const uint64_t end = pos(f);

    // Back at the reserved room after the lead bytes, the header fields go in the order the reader
    // takes them.
    KVTFileSetPos(f, base);
    KVTFilePut(f, movie.magic4 ? "ZMB4" : "ZMB2", 4);
    for (uint32_t w : {movie.width, movie.coded_height, n, static_cast<uint32_t>(movie.period), movie.flags})
        KVTFilePut32(f, w);
    for (uint32_t w : movie.track_info) KVTFilePut32(f, w);
    KVTFilePut32(f, tree_size);
    for (uint32_t w : node_sizes) KVTFilePut32(f, w);
    for (uint32_t w : movie.tracks) KVTFilePut32(f, w);
    KVTFilePut32(f, movie.reserved);
    for (uint32_t s : sizes) KVTFilePut32(f, s);
    KVTFilePut(f, types.data(), m);
    // Returns to the end of the frames before closing; release hands the file to KVTFileClose so
    // the deleter does not close it a second time.
    KVTFileSetPos(f, end);
    return KVTFileClose(file.release()) == 1;
}

}  // namespace fw::zembra
