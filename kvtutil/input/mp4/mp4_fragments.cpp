// Movie fragments: each track fragment (traf) adds runs of samples (trun) to
// its track, with sizes, durations and flags from the run, the fragment
// header (tfhd) or the track's defaults (trex), and decode times continuing
// from the fragment's base time (tfdt) or from the samples before.
#include <bit>

#include "mp4_file.h"

namespace fw::mp4 {

using fw::avi::FileBytes;

namespace {

// tfhd flags
constexpr uint32_t kBaseOffset = 0x1, kDescription = 0x2, kDefaultDuration = 0x8, kDefaultSize = 0x10,
                   kDefaultFlags = 0x20, kBaseIsMoof = 0x20000;
// trun flags
constexpr uint32_t kDataOffset = 0x1, kFirstFlags = 0x4, kDuration = 0x100, kSize = 0x200, kFlags = 0x400,
                   kOffset = 0x800;
constexpr uint32_t kNonSync = 0x10000;

struct FragmentDefaults {
    uint64_t base = 0;
    uint32_t duration = 0, size = 0, flags = 0;
};

// Adds the samples of one run; `data` is where the run's data starts when
// the run gives no offset, and becomes the end of its data.
void run(FileBytes& f, const Box& trun, const FragmentDefaults& d, Track& t, uint64_t& data, uint64_t& dts) {
    bool ok = true;
    if (trun.size < 8) return;
    const uint32_t vflags = be32(f, trun.data, ok);
    const uint32_t version = vflags >> 24, flags = vflags & 0xFFFFFF;
    const uint64_t count = be32(f, trun.data + 4, ok);
    uint64_t p = trun.data + 8;
    if (flags & kDataOffset)
        data = d.base + static_cast<int64_t>(static_cast<int32_t>(be32(f, p, ok))), p += 4;
    uint32_t first_flags = d.flags;
    const bool has_first = flags & kFirstFlags;
    if (has_first) first_flags = be32(f, p, ok), p += 4;
    const uint64_t entry =
        4 * static_cast<uint64_t>(std::popcount(flags & (kDuration | kSize | kFlags | kOffset)));
    for (uint64_t i = 0; i < count && ok; ++i) {
        // Each entry takes room in the box; entries without fields take none,
        // but then their samples must lie in the file (add_sample checks).
        if (entry && (p > trun.end() || trun.end() - p < entry)) break;
        Sample s;
        s.duration = flags & kDuration ? be32(f, p, ok) : d.duration;
        if (flags & kDuration) p += 4;
        s.size = flags & kSize ? be32(f, p, ok) : d.size;
        if (flags & kSize) p += 4;
        uint32_t sample_flags = i == 0 && has_first ? first_flags : d.flags;
        if (flags & kFlags) {
            const uint32_t v = be32(f, p, ok);
            if (!(i == 0 && has_first)) sample_flags = v;
            p += 4;
        }
        if (flags & kOffset) {
            const uint32_t v = be32(f, p, ok);
            s.cts = version == 0 ? int64_t{v} : int64_t{static_cast<int32_t>(v)};
            p += 4;
        }
        if (entry == 0 && s.size == 0) break;  // a run of nothing
        s.key = !(sample_flags & kNonSync);
        s.offset = data, s.dts = dts;
        if (!ok || !add_sample(t, s, f.size())) break;
        data += s.size, dts += s.duration;
    }
}

void track_fragment(FileBytes& f, const Box& traf, uint64_t moof_start, uint64_t& next_data, Movie& movie) {
    Track* t = nullptr;
    FragmentDefaults d;
    bool ok = true, have_time = false;
    uint64_t base_time = 0;
    children(f, traf.data, traf.end(), [&](const Box& b) {
        if (b.type == box_type("tfhd") && b.size >= 8 && !t) {
            const uint32_t flags = be32(f, b.data, ok) & 0xFFFFFF;
            const uint32_t id = be32(f, b.data + 4, ok);
            for (Track& candidate : movie.tracks)
                if (candidate.id == id) t = &candidate;
            if (!t) return;
            d.duration = t->default_duration, d.size = t->default_size, d.flags = t->default_flags;
            // Without a base offset the data is counted from the moof (when
            // it says so, and for the first track fragment) or continues
            // after the data of the fragment before.
            d.base = flags & kBaseIsMoof ? moof_start : next_data;
            uint64_t p = b.data + 8;
            if (flags & kBaseOffset) d.base = be64(f, p, ok), p += 8;
            if (flags & kDescription) p += 4;
            if (flags & kDefaultDuration) d.duration = be32(f, p, ok), p += 4;
            if (flags & kDefaultSize) d.size = be32(f, p, ok), p += 4;
            if (flags & kDefaultFlags) d.flags = be32(f, p, ok), p += 4;
        } else if (b.type == box_type("tfdt") && b.size >= 8) {
            const bool v1 = be32(f, b.data, ok) >> 24 == 1;
            base_time = v1 ? be64(f, b.data + 4, ok) : be32(f, b.data + 4, ok);
            have_time = ok;
        }
    });
    // Decode times beyond 2^60 units are no movie's: the fragment is damaged.
    if (!t || !ok || base_time > (uint64_t{1} << 60)) return;
    uint64_t dts = have_time            ? base_time
                   : t->samples.empty() ? 0
                                        : t->samples.back().dts + t->samples.back().duration;
    uint64_t data = d.base;
    children(f, traf.data, traf.end(), [&](const Box& b) {
        if (b.type == box_type("trun")) run(f, b, d, *t, data, dts);
    });
    next_data = data;
}

}  // namespace

void movie_fragment(FileBytes& f, const Box& moof, Movie& movie) {
    uint64_t next_data = moof.start;
    children(f, moof.data, moof.end(), [&](const Box& b) {
        if (b.type == box_type("traf")) track_fragment(f, b, moof.start, next_data, movie);
    });
}

}  // namespace fw::mp4
