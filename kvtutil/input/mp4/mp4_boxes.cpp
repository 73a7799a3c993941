// Walking the box tree: sizes (32-bit, 64-bit, or "to the end") are clamped to
// the parent box, so a damaged size can neither leave the file nor stop the
// walk from advancing. The movie box gives the tracks; movie fragments after
// it add samples to them.
#include <algorithm>

#include "mp4_file.h"

namespace fw::mp4 {

using fw::avi::FileBytes;

namespace {

// At most this many trak boxes are read; movie_box skips any trak after the 64th.
constexpr size_t kMaxTracks = 64;
// The number of edits read is the smallest of the count the elst claims, the entries its payload
// can hold and this cap.
constexpr size_t kMaxEdits = 4096;
constexpr size_t kMaxFragments = 1 << 20;
// A track holds at most this many samples, and no more than one per 16 bytes
// of the file, whatever its tables claim.
constexpr size_t kMaxSamples = size_t{1} << 22;
// Merged PCM samples stop growing at 1 MiB; the next piece then starts a new sample.
constexpr uint64_t kMaxMergedBytes = 1 << 20;

// The top byte of the version/flags word chooses the entry layout: version 1 has a 64-bit duration
// and media time (20 bytes per entry), other versions 32-bit ones (12 bytes); the last 4 bytes of
// each entry are not read.
void edit_list(FileBytes& f, const Box& elst, Track& t) {
    bool ok = true;
    if (elst.size < 8) return;
    const bool v1 = be32(f, elst.data, ok) >> 24 == 1;
    const uint64_t entry = v1 ? 20 : 12;
    // A claimed count cannot reach past the box: a version 0 payload of 32 bytes gives (32 - 8) /
    // 12 = 2 entries even if the count says 1000.
    const uint64_t count =
        std::min<uint64_t>({be32(f, elst.data + 4, ok), (elst.size - 8) / entry, kMaxEdits});
    for (uint64_t i = 0; i < count && ok; ++i) {
        const uint64_t p = elst.data + 8 + i * entry;
        Edit e;
        if (v1) {
            e.duration = be64(f, p, ok);
            e.media_time = static_cast<int64_t>(be64(f, p + 8, ok));
        } else {
            e.duration = be32(f, p, ok);
            // Sign extension turns 0xFFFFFFFF into -1, the empty edit.
            e.media_time = static_cast<int32_t>(be32(f, p + 4, ok));
        }
        if (ok) t.edits.push_back(e);
    }
}

void media(FileBytes& f, const Box& mdia, Track& t) {
    // The handler decides how the sample table is read: find it first.
    children(f, mdia.data, mdia.end(), [&](const Box& b) {
        bool ok = true;
        if (b.type == box_type("mdhd") && b.size >= 24) {
            const bool v1 = be32(f, b.data, ok) >> 24 == 1;
            // In mdhd, version 0 keeps two 32-bit times after the version word (time scale at 12,
            // duration at 16); version 1 keeps 64-bit times (time scale at 20, duration at 24,
            // which needs 32 bytes or the duration is 0).
            t.timescale = be32(f, b.data + (v1 ? 20 : 12), ok);
            t.duration = v1 ? (b.size >= 32 ? be64(f, b.data + 24, ok) : 0) : be32(f, b.data + 16, ok);
        } else if (b.type == box_type("hdlr") && b.size >= 12) {
            // The handler type follows the version word and a 32-bit field.
            t.handler = be32(f, b.data + 8, ok);
        }
    });
    children(f, mdia.data, mdia.end(), [&](const Box& b) {
        if (b.type != box_type("minf")) return;
        children(f, b.data, b.end(), [&](const Box& s) {
            if (s.type == box_type("stbl")) sample_table(f, s, t);
        });
    });
}

// The track is appended even when it has no tkhd or mdia, with id 0 and no samples.
void track(FileBytes& f, const Box& trak, Movie& movie) {
    Track t;
    children(f, trak.data, trak.end(), [&](const Box& b) {
        bool ok = true;
        if (b.type == box_type("tkhd") && b.size >= 16) {
            const bool v1 = be32(f, b.data, ok) >> 24 == 1;
            // The track ID sits after the creation and modification times, 32-bit in version 0 and
            // 64-bit in version 1; a failed read leaves 0.
            t.id = be32(f, b.data + (v1 ? 20 : 12), ok);
        } else if (b.type == box_type("edts")) {
            children(f, b.data, b.end(), [&](const Box& e) {
                // Only the first elst that yields entries is kept.
                if (e.type == box_type("elst") && t.edits.empty()) edit_list(f, e, t);
            });
        } else if (b.type == box_type("mdia")) {
            media(f, b, t);
        }
    });
    movie.tracks.push_back(std::move(t));
}

// Fragment defaults of each track (trex).
void movie_extends(FileBytes& f, const Box& mvex, Movie& movie) {
    children(f, mvex.data, mvex.end(), [&](const Box& b) {
        bool ok = true;
        // trex holds the version word, track ID, description index (unused here), then default
        // duration, size and flags at 12, 16 and 20.
        if (b.type != box_type("trex") || b.size < 24) return;
        const uint32_t id = be32(f, b.data + 4, ok);
        // Each track with this ID takes the defaults; a trex naming no track still marks the movie
        // fragmented.
        for (Track& t : movie.tracks) {
            if (t.id != id) continue;
            t.default_duration = be32(f, b.data + 12, ok);
            t.default_size = be32(f, b.data + 16, ok);
            t.default_flags = be32(f, b.data + 20, ok);
        }
        movie.fragmented = true;
    });
}

void movie_box(FileBytes& f, const Box& moov, Movie& movie) {
    children(f, moov.data, moov.end(), [&](const Box& b) {
        bool ok = true;
        if (b.type == box_type("mvhd") && b.size >= 20) {
            const bool v1 = be32(f, b.data, ok) >> 24 == 1;
            movie.timescale = be32(f, b.data + (v1 ? 20 : 12), ok);
        } else if (b.type == box_type("trak") && movie.tracks.size() < kMaxTracks) {
            track(f, b, movie);
        }
    });
    // Extends after the tracks: they name tracks by their IDs.
    children(f, moov.data, moov.end(), [&](const Box& b) {
        if (b.type == box_type("mvex")) movie_extends(f, b, movie);
    });
}

}  // namespace

// A failed read sets ok to false and returns 0, and nothing resets ok, so a caller can chain
// several reads and check once.
uint32_t be16(FileBytes& f, uint64_t pos, bool& ok) {
    uint8_t b[2];
    if (!f.read(pos, b, 2)) {
        ok = false;
        return 0;
    }
    return uint32_t{b[0]} << 8 | b[1];
}

uint32_t be32(FileBytes& f, uint64_t pos, bool& ok) {
    uint8_t b[4];
    if (!f.read(pos, b, 4)) {
        ok = false;
        return 0;
    }
    return uint32_t{b[0]} << 24 | uint32_t{b[1]} << 16 | uint32_t{b[2]} << 8 | b[3];
}

uint64_t be64(FileBytes& f, uint64_t pos, bool& ok) {
    const uint64_t high = be32(f, pos, ok);
    return high << 32 | be32(f, pos + 4, ok);
}

// A size of 1 means a 64-bit size follows the type; 0 means the box runs to `end`. Rejecting sizes
// below the header makes b.end() always exceed pos, so children always advances. Example: size
// 0x100 at pos 0 with end 0x40 gives data 8, size 0x38, end 0x40.
bool box_at(FileBytes& f, uint64_t pos, uint64_t end, Box& b) {
    if (pos >= end || end - pos < 8) return false;
    bool ok = true;
    uint64_t size = be32(f, pos, ok);
    b.type = be32(f, pos + 4, ok);
    uint64_t header = 8;
    if (size == 1) {
        if (end - pos < 16) return false;
        size = be64(f, pos + 8, ok);
        header = 16;
    } else if (size == 0) {
        size = end - pos;
    }
    // A size smaller than its own header would let the next box start at or before this one.
    if (!ok || size < header) return false;
    b.start = pos;
    b.data = pos + header;
    b.size = std::min(size, end - pos) - header;
    return true;
}

bool is_pcm(const Track& t) {
    switch (t.format) {
        case box_type("twos"):
        case box_type("sowt"):
        case box_type("lpcm"):
        case box_type("in24"):
        case box_type("in32"):
        case box_type("fl32"):
        case box_type("fl64"):
        case box_type("raw "):
            return t.handler == box_type("soun");
        default:
            return false;
    }
}

bool add_sample(Track& t, const Sample& s, uint64_t file_size) {
    if (s.offset > file_size || s.size > file_size - s.offset) return false;  // the file ends before it
    if (s.size == 0) return true;                                             // nothing to read
    if (s.dts > (uint64_t{1} << 60)) return false;                            // no movie lasts so long
    // Pieces merge only when both their bytes and their times follow on. Example: last at offset
    // 1000, size 4, dts 10, duration 1 and a new one at 1004 with dts 11 become one sample of 8
    // bytes and duration 2.
    if (is_pcm(t) && !t.samples.empty()) {
        Sample& last = t.samples.back();
        if (last.offset + last.size == s.offset && last.dts + last.duration == s.dts &&
            last.size + uint64_t{s.size} <= kMaxMergedBytes &&
            uint64_t{last.duration} + s.duration <= UINT32_MAX) {
            last.size += s.size;
            last.duration += s.duration;
            return true;
        }
    }
    // The limit scales with the file: a 1600-byte file holds at most 1600 / 16 + 16 = 116 samples
    // per track.
    if (t.samples.size() >= std::min<uint64_t>(kMaxSamples, file_size / 16 + 16)) return false;
    t.samples.push_back(s);
    return true;
}

// Only the first moov is read. Fragments are gathered during the walk and read afterwards, so a
// moof placed before the moov still finds its tracks and trex defaults.
bool parse_movie(FileBytes& f, Movie& movie) {
    bool found = false;
    std::vector<Box> fragments;
    children(f, 0, f.size(), [&](const Box& top) {
        if (top.type == box_type("moov") && !found) {
            found = true;
            movie_box(f, top, movie);
        } else if (top.type == box_type("moof") && fragments.size() < kMaxFragments) {
            fragments.push_back(top);
        }
    });
    if (!found) return false;
    // Fragments are read in file order, so decode times that continue from earlier samples follow
    // that order.
    for (const Box& moof : fragments) movie_fragment(f, moof, movie);
    if (!fragments.empty()) movie.fragmented = true;
    return true;
}

}  // namespace fw::mp4
