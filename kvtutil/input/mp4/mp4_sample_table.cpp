// A track's samples from its sample table: where each lies (stsz or stz2,
// stsc, stco or co64), when it is decoded and shown (stts, ctts), and which
// are key frames (stss). Every table is read only as far as its box holds it.
#include <algorithm>

#include "mp4_file.h"

namespace fw::mp4 {

using fw::avi::FileBytes;

namespace {

// Consecutive samples sharing one value: a duration (stts) or a composition offset (ctts).
struct Run {
    uint32_t count = 0;
    int64_t value = 0;
};

// All tables are gathered first, because building any sample needs every table, whatever the order
// of the boxes in stbl.
struct Tables {
    // Sample sizes: one for all (uniform) or a table, read lazily from the file.
    uint32_t uniform_size = 0;
    // With a uniform size this is the claimed count, unclamped; with a table it is clamped to the
    // entries the box holds.
    uint64_t size_count = 0;
    uint64_t size_table = 0;  // position of the first entry
    uint32_t size_bits = 32;  // 4, 8, 16 (stz2) or 32
    // Chunk offsets; chunk number n is at index n - 1.
    std::vector<uint64_t> chunks;
    // stsc entries: a 1-based first chunk and samples per chunk, applying until the next entry's
    // first chunk.
    struct ChunkRun {
        uint32_t first_chunk, per_chunk;
    };
    std::vector<ChunkRun> chunk_runs;
    std::vector<Run> durations, offsets;
    // 1-based numbers of key samples. When has_sync is set, an empty list marks no sample as key;
    // without stss every sample is key.
    std::vector<uint32_t> sync;
    bool has_sync = false;
};

// A table of `count` entries of `bytes` each, as far as the box holds them.
uint64_t entries(const Box& b, uint64_t header, uint64_t count, uint64_t bytes) {
    // Example: a payload of 20 bytes with an 8-byte header and 4-byte entries holds 3 entries,
    // even if the count says 100.
    return b.size < header ? 0 : std::min(count, (b.size - header) / bytes);
}

void read_runs(FileBytes& f, const Box& b, std::vector<Run>& runs, bool signed_values) {
    bool ok = true;
    const uint64_t n = entries(b, 8, b.size >= 8 ? be32(f, b.data + 4, ok) : 0, 8);
    for (uint64_t i = 0; i < n && ok; ++i) {
        const uint32_t count = be32(f, b.data + 8 + 8 * i, ok);
        const uint32_t v = be32(f, b.data + 12 + 8 * i, ok);
        runs.push_back({count, signed_values ? int64_t{static_cast<int32_t>(v)} : int64_t{v}});
    }
}

// For 4-bit stz2 sizes, byte i / 2 holds two entries, the high nibble first: bytes 0x3A... give
// sample 0 size 3 and sample 1 size 10.
uint32_t sample_size(FileBytes& f, const Tables& tb, uint64_t i, bool& ok) {
    if (tb.uniform_size) return tb.uniform_size;
    switch (tb.size_bits) {
        case 32:
            return be32(f, tb.size_table + 4 * i, ok);
        case 16:
            return be16(f, tb.size_table + 2 * i, ok);
        case 8:
            return be16(f, tb.size_table + i, ok) >> 8;
        default:
            return (be16(f, tb.size_table + i / 2, ok) >> (i % 2 ? 8 : 12)) & 15;
    }
}

// Steps through a run-length table one sample at a time.
class RunCursor {
public:
    explicit RunCursor(const std::vector<Run>& runs) : runs_(runs) {}
    // Runs with count 0 are skipped. Past the last run the last value repeats, and with no runs
    // the value is 0, so a missing ctts gives offset 0.
    int64_t next() {
        while (run_ < runs_.size() && used_ >= runs_[run_].count) ++run_, used_ = 0;
        if (run_ >= runs_.size()) return runs_.empty() ? 0 : runs_.back().value;
        ++used_;
        return runs_[run_].value;
    }

private:
    const std::vector<Run>& runs_;
    size_t run_ = 0;
    uint32_t used_ = 0;
};

void read_tables(FileBytes& f, const Box& stbl, Track& t, Tables& tb) {
    children(f, stbl.data, stbl.end(), [&](const Box& b) {
        bool ok = true;
        const uint32_t count = b.size >= 8 ? be32(f, b.data + 4, ok) : 0;
        switch (b.type) {
            case box_type("stsd"):
                sample_description(f, b, t);
                break;
            case box_type("stsz"):
                if (b.size < 12) break;
                // In stsz the uniform size sits at 4 and the count at 8; a nonzero uniform size
                // has no table after it.
                tb.uniform_size = be32(f, b.data + 4, ok);
                tb.size_count =
                    tb.uniform_size ? be32(f, b.data + 8, ok) : entries(b, 12, be32(f, b.data + 8, ok), 4);
                tb.size_table = b.data + 12, tb.size_bits = 32;
                break;
            case box_type("stz2"): {
                if (b.size < 12) break;
                tb.size_bits = be32(f, b.data + 4, ok) & 0xFF;
                if (tb.size_bits != 4 && tb.size_bits != 8 && tb.size_bits != 16) break;
                // Example: a 20-byte payload leaves 8 table bytes, room for 16 four-bit entries.
                const uint64_t room = (b.size - 12) * 8 / tb.size_bits;
                tb.size_count = std::min<uint64_t>(be32(f, b.data + 8, ok), room);
                tb.size_table = b.data + 12, tb.uniform_size = 0;
                break;
            }
            case box_type("stsc"):
                for (uint64_t i = 0, m = entries(b, 8, count, 12); i < m && ok; ++i)
                    tb.chunk_runs.push_back(
                        {be32(f, b.data + 8 + 12 * i, ok), be32(f, b.data + 12 + 12 * i, ok)});
                break;
            case box_type("stco"):
                for (uint64_t i = 0, m = entries(b, 8, count, 4); i < m && ok; ++i)
                    tb.chunks.push_back(be32(f, b.data + 8 + 4 * i, ok));
                break;
            case box_type("co64"):
                for (uint64_t i = 0, m = entries(b, 8, count, 8); i < m && ok; ++i)
                    tb.chunks.push_back(be64(f, b.data + 8 + 8 * i, ok));
                break;
            case box_type("stts"):
                read_runs(f, b, tb.durations, false);
                break;
            case box_type("ctts"):
                read_runs(f, b, tb.offsets, true);
                break;
            case box_type("stss"):
                tb.has_sync = true;
                for (uint64_t i = 0, m = entries(b, 8, count, 4); i < m && ok; ++i)
                    tb.sync.push_back(be32(f, b.data + 8 + 4 * i, ok));
                break;
            default:
                break;
        }
    });
}

// Uncompressed sound stores one sample per sound frame, whatever size the
// table gives (often 1): the description's frame size counts.
uint32_t pcm_frame_bytes(const Track& t) {
    // Example: 2 channels of 24 bits take 2 * 3 = 6 bytes per frame. The result is 0 when there
    // are no channels or the frame exceeds 1024 bytes.
    const uint64_t bytes = uint64_t{t.channels} * ((t.bits + 7) / 8);
    return bytes > 0 && bytes <= 1024 ? static_cast<uint32_t>(bytes) : 0;
}

}  // namespace

// Walks the stsc runs, then each run's chunks, then each chunk's samples. Each sample's size
// advances the position within its chunk and its duration advances the decode time.
void sample_table(FileBytes& f, const Box& stbl, Track& t) {
    Tables tb;
    read_tables(f, stbl, t, tb);
    // std::binary_search below needs the sync list sorted.
    std::sort(tb.sync.begin(), tb.sync.end());
    const bool pcm = is_pcm(t);
    // PCM with a uniform size uses the frame size instead. PCM with per-sample sizes, or with no
    // usable frame size, yields no samples.
    if (pcm && tb.uniform_size) tb.uniform_size = pcm_frame_bytes(t);
    if (pcm && !tb.uniform_size) return;
    RunCursor durations(tb.durations), offsets(tb.offsets);
    uint64_t sample = 0, dts = 0;
    bool ok = true, room = true;
    for (size_t r = 0; r < tb.chunk_runs.size() && sample < tb.size_count && ok && room; ++r) {
        const uint64_t first = tb.chunk_runs[r].first_chunk;
        const uint64_t next =
            r + 1 < tb.chunk_runs.size() ? tb.chunk_runs[r + 1].first_chunk : tb.chunks.size() + 1;
        // A first chunk of 0 or beyond the chunk table ends the walk; a run whose next first chunk
        // is not above its own adds nothing.
        if (first == 0 || first > tb.chunks.size()) break;
        for (uint64_t c = first; c < next && c <= tb.chunks.size() && sample < tb.size_count && ok && room;
             ++c) {
            uint64_t pos = tb.chunks[c - 1];
            for (uint32_t k = 0; k < tb.chunk_runs[r].per_chunk && sample < tb.size_count && ok && room;
                 ++k, ++sample) {
                Sample s;
                s.offset = pos, s.size = sample_size(f, tb, sample, ok);
                s.duration = static_cast<uint32_t>(durations.next());
                s.dts = dts, s.cts = offsets.next();
                // stss numbers are 1-based, hence sample + 1.
                s.key = !tb.has_sync || std::binary_search(tb.sync.begin(), tb.sync.end(), sample + 1);
                // A refusal from add_sample (track full or sample outside the file) stops every
                // loop.
                room = add_sample(t, s, f.size());
                // Position and time advance even when add_sample merged or skipped the sample.
                pos += s.size, dts += s.duration;
            }
        }
    }
}

}  // namespace fw::mp4
