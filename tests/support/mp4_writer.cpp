/*
 * Builds MP4 files in memory for tests and writes them to disk. An Out buffer appends big-endian
 * fields and nested boxes, small helpers each emit one box subtree, and write_mp4 assembles a
 * whole file from them. video_samples first turns the video units into samples: for H.264 and HEVC
 * it splits the Annex B access units, keeps the first parameter sets for the sample description
 * and length-prefixes the remaining NAL units. The plain path writes mdat first, recording
 * absolute sample offsets, and then a moov whose tables point back at them. The fragmented path
 * writes a moov with empty tables, then one moof and mdat pair per key-frame group.
 */
#include "mp4_writer.h"

#include <cstring>
#include <fstream>
#include <initializer_list>
#include <string>

namespace fwtest {

namespace {

// Byte sink for big-endian fields. open reserves a zero size and the four-letter type and returns
// the box's start; close patches in the size measured from that start to the current end, so
// nested boxes must be closed innermost first.
struct Out {
    std::vector<uint8_t> b;
    void u8(uint32_t v) { b.push_back(static_cast<uint8_t>(v)); }
    void u16(uint32_t v) { u8(v >> 8), u8(v); }
    void u32(uint32_t v) { u16(v >> 16), u16(v & 0xFFFF); }
    void tag(const char* t) { b.insert(b.end(), t, t + 4); }
    void bytes(const std::vector<uint8_t>& v) { b.insert(b.end(), v.begin(), v.end()); }
    size_t open(const char* type) {
        const size_t at = b.size();
        u32(0);
        tag(type);
        return at;
    }
    void close(size_t at) {
        // The size counts the header and the contents: a box opened at 100 and closed at 140 gets
        // size 40.
        const auto n = static_cast<uint32_t>(b.size() - at);
        for (int i = 0; i < 4; ++i) b[at + i] = static_cast<uint8_t>(n >> (24 - 8 * i));
    }
    // Full box: the header followed by one word holding the version in the top byte and the flags
    // in the low 24 bits; the start comes back through at for the later close.
    void full(const char* type, uint32_t version_flags, size_t& at) {
        at = open(type);
        u32(version_flags);
    }
};

// The NAL units of an Annex B access unit.
std::vector<std::vector<uint8_t>> nal_units(const std::vector<uint8_t>& au) {
    std::vector<std::vector<uint8_t>> out;
    size_t i = 0, start = 0;
    bool in = false;
    // Scans for 00 00 01 start codes. Bytes before the first start code are dropped and zero bytes
    // ending a unit are trimmed, so a four-byte start code leaves no stray zero. Example: 00 00 00
    // 01 67 AA 00 00 01 68 BB yields the units 67 AA and 68 BB.
    while (i + 3 <= au.size()) {
        if (au[i] == 0 && au[i + 1] == 0 && au[i + 2] == 1) {
            if (in) {
                size_t end = i;
                while (end > start && au[end - 1] == 0) --end;
                out.emplace_back(au.begin() + static_cast<std::ptrdiff_t>(start),
                                 au.begin() + static_cast<std::ptrdiff_t>(end));
            }
            i += 3, start = i, in = true;
        } else {
            ++i;
        }
    }
    // The last unit runs to the end without trimming; input with no start code yields no units.
    if (in) out.emplace_back(au.begin() + static_cast<std::ptrdiff_t>(start), au.end());
    return out;
}

}  // namespace

namespace {

// Identity matrix: 1.0 in 16.16 fixed point on the diagonal, and 1.0 in 2.30 for the last term.
void matrix(Out& o) {
    for (uint32_t m : {0x10000u, 0u, 0u, 0u, 0x10000u, 0u, 0u, 0u, 0x40000000u}) o.u32(m);
}

// Version 0 tkhd with flags 3 (enabled, in movie); width and height are stored in 16.16, so the
// sound track passes 0.
void track_header(Out& o, uint32_t id, uint32_t duration, uint32_t width, uint32_t height) {
    size_t at;
    o.full("tkhd", 3, at);
    // Creation and modification times, track id, a reserved word, duration, then the reserved,
    // layer, alternate group and volume words, all zero.
    o.u32(0), o.u32(0), o.u32(id), o.u32(0), o.u32(duration), o.u32(0), o.u32(0), o.u32(0), o.u32(0);
    matrix(o);
    o.u32(width << 16), o.u32(height << 16);
    o.close(at);
}

// Writes mdhd with the track's timescale and duration, then hdlr with the handler type and an
// empty name (a single zero byte).
void media_header(Out& o, uint32_t timescale, uint32_t duration, const char* handler) {
    size_t at;
    o.full("mdhd", 0, at);
    o.u32(0), o.u32(0), o.u32(timescale), o.u32(duration), o.u16(0x55C4), o.u16(0);
    o.close(at);
    o.full("hdlr", 0, at);
    o.u32(0), o.tag(handler), o.u32(0), o.u32(0), o.u32(0), o.u8(0);
    o.close(at);
}

// One url entry with flag 1, meaning the media data lives in this same file.
void data_information(Out& o) {
    const size_t dinf = o.open("dinf");
    size_t dref, at;
    o.full("dref", 0, dref);
    o.u32(1);
    o.full("url ", 1, at);
    o.close(at);
    o.close(dref);
    o.close(dinf);
}

// Full box of version 0 whose body is exactly the given words, so callers supply the entry count
// themselves, e.g. {1, n, d} for a single stts run.
void table(Out& o, const char* type, std::initializer_list<uint32_t> values) {
    size_t at;
    o.full(type, 0, at);
    for (uint32_t v : values) o.u32(v);
    o.close(at);
}

// Samples ready for the sample table, plus the parameter sets taken out of the stream: sps and pps
// for H.264, and at most one first-seen NAL per hevc_sets slot for HEVC.
struct VideoSamples {
    std::vector<uint8_t> sps, pps;
    std::vector<std::vector<uint8_t>> hevc_sets[3];  // VPS, SPS, PPS
    std::vector<std::vector<uint8_t>> samples;
};

VideoSamples hevc_samples(const Mp4Video& v) {
    VideoSamples out;
    for (const auto& au : v.units) {
        std::vector<uint8_t> s;
        for (const auto& nal : nal_units(au)) {
            // The HEVC NAL type sits in bits 1 to 6 of the first byte. Only the first VPS, SPS and
            // PPS seen are kept; those types and type 35 are all left out of the samples.
            const int type = nal.empty() ? 0 : (nal[0] >> 1) & 63;
            if (type >= 32 && type <= 34 && out.hevc_sets[type - 32].empty())
                out.hevc_sets[type - 32].push_back(nal);
            if (type >= 32 && type <= 35) continue;
            const auto n = static_cast<uint32_t>(nal.size());
            // Each remaining NAL becomes a 4-byte big-endian length followed by its bytes,
            // matching the four-byte length declared in hvcC and avcC.
            s.insert(s.end(), {uint8_t(n >> 24), uint8_t(n >> 16), uint8_t(n >> 8), uint8_t(n)});
            s.insert(s.end(), nal.begin(), nal.end());
        }
        out.samples.push_back(std::move(s));
    }
    return out;
}

bool annex_b(const Mp4Video& v) { return std::string(v.codec) == "avc1" || std::string(v.codec) == "hvc1"; }

// hvc1 goes to hevc_samples; codecs other than avc1 and hvc1 keep each unit unchanged as one
// sample; avc1 is handled below.
VideoSamples video_samples(const Mp4Video& v) {
    VideoSamples out;
    if (std::string(v.codec) == "hvc1") return hevc_samples(v);
    if (!annex_b(v)) {
        out.samples = v.units;
        return out;
    }
    for (const auto& au : v.units) {
        std::vector<uint8_t> s;
        for (const auto& nal : nal_units(au)) {
            // The H.264 NAL type is the low 5 bits. The first SPS (7) and PPS (8) are kept for
            // avcC, and those two types plus access unit delimiters (9) are removed from the
            // samples.
            const int type = nal.empty() ? 0 : nal[0] & 31;
            if (type == 7 && out.sps.empty()) out.sps = nal;
            if (type == 8 && out.pps.empty()) out.pps = nal;
            if (type == 7 || type == 8 || type == 9) continue;
            const auto n = static_cast<uint32_t>(nal.size());
            s.insert(s.end(), {uint8_t(n >> 24), uint8_t(n >> 16), uint8_t(n >> 8), uint8_t(n)});
            s.insert(s.end(), nal.begin(), nal.end());
        }
        out.samples.push_back(std::move(s));
    }
    return out;
}

// Writes stsd with one visual sample entry tagged with the codec name, then that codec's
// configuration box if it has one; each branch closes the entry and stsd itself before returning.
void avc_description(Out& o, const Mp4Video& v, const VideoSamples& vs) {
    size_t stsd, at;
    o.full("stsd", 0, stsd);
    o.u32(1);
    const size_t avc1 = o.open(v.codec);
    for (int i = 0; i < 6; ++i) o.u8(0);
    o.u16(1);
    for (int i = 0; i < 16; ++i) o.u8(0);
    // Width, height, 72 dpi resolutions in 16.16, data size 0 and one frame per sample. The zeros
    // written before are reserved and pre-defined fields; the 32 zeros after are the empty
    // compressor name.
    o.u16(v.width), o.u16(v.height), o.u32(0x480000), o.u32(0x480000), o.u32(0), o.u16(1);
    for (int i = 0; i < 32; ++i) o.u8(0);
    const bool table = !annex_b(v) && !v.colour_table.empty();
    // Annex B codecs always declare depth 24. Colour table id 0 means a table follows inline;
    // 0xFFFF means none.
    o.u16(annex_b(v) ? 24 : v.depth), o.u16(table ? 0 : 0xFFFF);
    if (table) {
        // colour_table holds red, green and blue bytes per entry. Each byte is widened to 16 bits
        // by multiplying by 0x101 (0x80 becomes 0x8080), and the size field holds the entry count
        // minus one.
        const auto entries = static_cast<uint32_t>(v.colour_table.size() / 3);
        o.u32(0), o.u16(0), o.u16(entries - 1);
        for (uint32_t i = 0; i < entries; ++i) {
            o.u16(i);
            for (int c = 0; c < 3; ++c) o.u16(v.colour_table[i * 3 + c] * 0x101u);
        }
    }
    if (std::string(v.codec) == "hvc1") {
        // hvcC version 1 with zeroed profile and level fields, 0xFF for four-byte NAL lengths, and
        // three arrays (VPS, SPS, PPS). Each array's type byte has the completeness bit set and
        // lists the NALs kept by hevc_samples.
        at = o.open("hvcC");
        o.u8(1);
        for (int i = 0; i < 20; ++i) o.u8(0);
        o.u8(0xFF), o.u8(3);
        for (int k = 0; k < 3; ++k) {
            o.u8(0x80 | (32 + k)), o.u16(static_cast<uint32_t>(vs.hevc_sets[k].size()));
            for (const auto& nal : vs.hevc_sets[k]) o.u16(static_cast<uint32_t>(nal.size())), o.bytes(nal);
        }
        o.close(at), o.close(avc1), o.close(stsd);
        return;
    }
    if (std::string(v.codec) == "mp4v") {
        // The stream headers (up to the first picture) as decoder-specific information.
        const auto& first = vs.samples.front();
        size_t headers = 0;
        // headers ends as the offset of the first 00 00 01 B6 in the first sample. If there is
        // none, it stops three bytes short of the end. samples must not be empty.
        while (headers + 4 <= first.size() && !(first[headers] == 0 && first[headers + 1] == 0 &&
                                                first[headers + 2] == 1 && first[headers + 3] == 0xB6))
            ++headers;
        const auto dsi = static_cast<uint32_t>(headers);
        o.full("esds", 0, at);
        // Descriptor lengths are single bytes: the ES descriptor body is 3, plus DecoderConfig
        // tag/length 2 and body 13, plus DSI tag/length 2 and dsi, plus SL config 3. With dsi = 10
        // this gives 33 and 25.
        o.u8(3), o.u8(3 + 2 + 13 + 2 + dsi + 3), o.u16(0), o.u8(0);
        o.u8(4), o.u8(13 + 2 + dsi), o.u8(0x20), o.u8(0x11), o.u8(0), o.u16(0), o.u32(0), o.u32(0);
        o.u8(5), o.u8(dsi),
            o.b.insert(o.b.end(), first.begin(), first.begin() + static_cast<std::ptrdiff_t>(headers));
        o.u8(6), o.u8(1), o.u8(2);
        o.close(at), o.close(avc1), o.close(stsd);
        return;
    }
    // Any other codec besides av01 and avc1 gets a sample entry with no configuration box.
    if (std::string(v.codec) != "av01" && std::string(v.codec) != "avc1") {
        o.close(avc1), o.close(stsd);
        return;
    }
    if (std::string(v.codec) == "av01") {
        at = o.open("av1C");
        // av1C with the marker/version byte 0x81, the other fields zeroed, and no configuration
        // OBUs.
        o.u8(0x81), o.u8(0), o.u8(0), o.u8(0);
        o.close(at), o.close(avc1), o.close(stsd);
        return;
    }
    at = o.open("avcC");
    const auto& sps = vs.sps;
    // Profile, compatibility and level come from SPS bytes 1 to 3, with the shown fallbacks when
    // the SPS is too short or was never found.
    o.u8(1), o.u8(sps.size() > 1 ? sps[1] : 100), o.u8(sps.size() > 2 ? sps[2] : 0),
        o.u8(sps.size() > 3 ? sps[3] : 40);
    // 0xFF declares four-byte NAL lengths and 0xE1 exactly one SPS; one PPS follows. A missing
    // parameter set is written with length 0.
    o.u8(0xFF), o.u8(0xE1), o.u16(static_cast<uint32_t>(sps.size())), o.bytes(sps);
    o.u8(1), o.u16(static_cast<uint32_t>(vs.pps.size())), o.bytes(vs.pps);
    o.close(at);
    o.close(avc1);
    o.close(stsd);
}

// Writes stsd with one sound sample entry: version 2 uses the QuickTime lpcm layout, any other
// version the version 0 layout. An esds follows only for coded sound.
void sound_description(Out& o, const Mp4Sound& a) {
    size_t stsd;
    o.full("stsd", 0, stsd);
    o.u32(1);
    const size_t entry = o.open(a.format);
    for (int i = 0; i < 6; ++i) o.u8(0);
    o.u16(1);
    if (a.version == 2) {
        o.u16(2), o.u16(0), o.u32(0), o.u16(3), o.u16(16), o.u16(0xFFFE), o.u16(0), o.u32(0x10000);
        o.u32(72);
        const double rate = a.rate;
        uint64_t bits;
        // The rate is written as the big-endian bits of an IEEE double, high word first.
        std::memcpy(&bits, &rate, 8);
        o.u32(static_cast<uint32_t>(bits >> 32)), o.u32(static_cast<uint32_t>(bits));
        // Bytes per frame: 16-bit stereo gives 2 * 2 = 4.
        o.u32(a.channels), o.u32(0x7F000000), o.u32(a.bits), o.u32(a.lpcm_flags),
            o.u32(a.bits / 8 * a.channels), o.u32(1);
    } else {
        // The rate is stored in 16.16 fixed point, so only rates below 65536 fit: 8000 becomes
        // 0x1F400000.
        o.u16(0), o.u16(0), o.u32(0), o.u16(a.channels), o.u16(a.bits), o.u16(0), o.u16(0),
            o.u32(a.rate << 16);
    }
    if (!a.packets.empty()) {
        size_t at;
        const auto dsi = static_cast<uint32_t>(a.config.size());
        o.full("esds", 0, at);
        // Same descriptor arithmetic as for mp4v, except that the DSI descriptor and its 2 header
        // bytes are left out when config is empty. With 2 config bytes the lengths are 25 and 17.
        o.u8(3), o.u8(3 + 2 + 13 + (dsi ? 2 + dsi : 0) + 3), o.u16(0), o.u8(0);
        o.u8(4), o.u8(13 + (dsi ? 2 + dsi : 0)), o.u8(a.object_type), o.u8(0x15), o.u8(0), o.u16(0), o.u32(0),
            o.u32(0);
        if (dsi) o.u8(5), o.u8(dsi), o.bytes(a.config);
        o.u8(6), o.u8(1), o.u8(2);
        o.close(at);
    }
    o.close(entry);
    o.close(stsd);
}

void edit_list(Out& o, const Mp4Video& v, uint32_t duration) {
    // A negative media time means no edit list. Otherwise one elst entry covers duration, starting
    // at that media time, at rate 1.0.
    if (v.edit_media_time < 0) return;
    const size_t edts = o.open("edts");
    table(o, "elst", {1, duration, static_cast<uint32_t>(v.edit_media_time), 0x10000});
    o.close(edts);
}

void save(const std::string& path, const Out& o) {
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(o.b.data()), static_cast<std::streamsize>(o.b.size()));
}

void movie_header(Out& o, uint32_t timescale, uint32_t duration, uint32_t next_track) {
    size_t at;
    o.full("mvhd", 0, at);
    // Rate 1.0 and volume 1.0 in fixed point, followed by reserved bytes, the matrix and six
    // pre-defined words.
    o.u32(0), o.u32(0), o.u32(timescale), o.u32(duration), o.u32(0x10000), o.u16(0x100);
    for (int i = 0; i < 10; ++i) o.u8(0);
    matrix(o);
    for (int i = 0; i < 6; ++i) o.u32(0);
    o.u32(next_track);
    o.close(at);
}

void write_fragmented(const std::string& path, const Mp4Video& v, const VideoSamples& vs) {
    Out o;
    size_t at = o.open("ftyp");
    o.tag("iso6"), o.u32(512), o.tag("iso6"), o.tag("avc1");
    o.close(at);
    const size_t moov = o.open("moov");
    // Durations are 0 and the sample tables are empty: every sample lives in the fragments, using
    // the defaults from trex.
    movie_header(o, v.timescale, 0, 2);
    const size_t trak = o.open("trak");
    track_header(o, 1, 0, v.width, v.height);
    edit_list(o, v, 0);
    const size_t mdia = o.open("mdia");
    media_header(o, v.timescale, 0, "vide");
    const size_t minf = o.open("minf");
    table(o, "vmhd", {0, 0});
    data_information(o);
    const size_t stbl = o.open("stbl");
    avc_description(o, v, vs);
    table(o, "stts", {0});
    table(o, "stsc", {0});
    table(o, "stsz", {0, 0});
    table(o, "stco", {0});
    o.close(stbl), o.close(minf), o.close(mdia), o.close(trak);
    const size_t mvex = o.open("mvex");
    // trex for track 1: sample description 1, default duration sample_duration, default size 0,
    // and default flags with the non-sync bit set.
    table(o, "trex", {1, 1, v.sample_duration, 0, 0x10000});
    o.close(mvex);
    o.close(moov);
    // One fragment per group: a key frame and the samples up to the next.
    const size_t n = vs.samples.size();
    for (size_t first = 0, seq = 1; first < n; ++seq) {
        size_t last = first + 1;
        while (last < n && !(last < v.key.size() && v.key[last])) ++last;
        const size_t moof = o.open("moof");
        table(o, "mfhd", {static_cast<uint32_t>(seq)});
        const size_t traf = o.open("traf");
        // tfhd flag 0x020000 makes data offsets relative to the moof start; only the track id
        // follows.
        o.full("tfhd", 0x020000, at);
        o.u32(1);
        o.close(at);
        size_t tfdt;
        // Version 1 tfdt holds a 64-bit base decode time whose high word is 0 and whose low word
        // is first * sample_duration.
        o.full("tfdt", 0x01000000, tfdt);
        o.u32(0), o.u32(static_cast<uint32_t>(first * v.sample_duration));
        o.close(tfdt);
        size_t trun;
        // trun flags: data offset plus per-sample duration, size and flags (0x701), with
        // composition offsets added (0xF01) when composition is given.
        o.full("trun", v.composition.empty() ? 0x701 : 0xF01, trun);
        o.u32(static_cast<uint32_t>(last - first));
        // Remembers where the data offset goes; it is patched once mdat's header has been written.
        const size_t data_offset = o.b.size();
        o.u32(0);
        for (size_t i = first; i < last; ++i) {
            o.u32(v.sample_duration), o.u32(static_cast<uint32_t>(vs.samples[i].size()));
            // Key samples are flagged as depending on no other sample; all others as dependent and
            // non-sync.
            o.u32(i < v.key.size() && v.key[i] ? 0x02000000 : 0x01010000);
            if (!v.composition.empty()) o.u32(v.composition[i]);
        }
        o.close(trun), o.close(traf), o.close(moof);
        const size_t mdat = o.open("mdat");
        // Distance from the moof start to the first byte after mdat's header, which is where this
        // fragment's samples begin.
        const auto offset = static_cast<uint32_t>(o.b.size() - moof);
        for (int i = 0; i < 4; ++i) o.b[data_offset + i] = static_cast<uint8_t>(offset >> (24 - 8 * i));
        for (size_t i = first; i < last; ++i) o.bytes(vs.samples[i]);
        o.close(mdat);
        first = last;
    }
    save(path, o);
}

}  // namespace

// Reads the first slice NAL (type 1 or 5) of each unit for its slice type. B pictures are placed
// at once; every other picture is held until the next non-B picture or the end, so each anchor
// follows the B pictures decoded after it. Decode types I P B B P give places 0, 3, 1, 2, 4.
std::vector<uint32_t> display_places(const std::vector<std::vector<uint8_t>>& units) {
    // The slice type of each unit's first slice (exp-Golomb after the NAL header).
    auto slice_type = [](const std::vector<uint8_t>& au) {
        for (const auto& nal : nal_units(au)) {
            if (nal.empty() || ((nal[0] & 31) != 1 && (nal[0] & 31) != 5)) continue;
            // Reading starts after the one-byte NAL header.
            size_t bit = 8;
            auto read_bit = [&] {
                const uint32_t b = (nal[bit / 8] >> (7 - bit % 8)) & 1;
                ++bit;
                return b;
            };
            // Exp-Golomb: count the leading zeros, then read that many bits after the 1. For
            // example, 011 gives 3 - 1 = 2.
            auto ue = [&] {
                int zeros = 0;
                while (!read_bit()) ++zeros;
                uint32_t v = 1;
                for (int i = 0; i < zeros; ++i) v = v << 1 | read_bit();
                return v - 1;
            };
            // first_mb_in_slice is skipped. slice_type is taken modulo 5, so types 5-9 map to 0-4.
            // A unit with no slice counts as 2, a non-B type.
            ue();
            return ue() % 5;
        }
        return 2u;
    };
    std::vector<uint32_t> place(units.size());
    uint32_t next = 0;
    int64_t held = -1;
    for (size_t i = 0; i < units.size(); ++i) {
        if (slice_type(units[i]) == 1) {
            place[i] = next++;  // B: shown before the anchor decoded before it
        } else {
            if (held >= 0) place[static_cast<size_t>(held)] = next++;
            held = static_cast<int64_t>(i);
        }
    }
    if (held >= 0) place[static_cast<size_t>(held)] = next++;
    return place;
}

void write_mp4(const std::string& path, const Mp4Video& v, const Mp4Sound* sound) {
    const VideoSamples vs = video_samples(v);
    // The fragmented layout takes a separate path and writes no sound.
    if (v.fragmented) return write_fragmented(path, v, vs);
    const auto& samples = vs.samples;
    const auto n = static_cast<uint32_t>(samples.size());
    const bool coded = sound && !sound->packets.empty();
    // Coded sound is laid out by packet: one "sample frame" per packet.
    const uint32_t sound_frame = !sound ? 0 : coded ? 1 : sound->bits / 8 * sound->channels;
    const uint32_t sound_frames = !sound  ? 0
                                  : coded ? static_cast<uint32_t>(sound->packets.size())
                                          : static_cast<uint32_t>(sound->bytes.size() / sound_frame);
    const uint32_t frames_per_unit = coded ? sound->packet_frames : 1;
    Out o;
    size_t at = o.open("ftyp");
    o.tag("isom"), o.u32(512), o.tag("isom"), o.tag("avc1");
    o.close(at);
    // Video and sound interleaved: the sound of each video frame after it.
    const size_t mdat = o.open("mdat");
    std::vector<uint32_t> offsets, sound_offsets, sound_counts;
    size_t sound_at = 0;
    for (uint32_t i = 0; i < n; ++i) {
        // Offsets are absolute file positions, already known because mdat precedes moov.
        offsets.push_back(static_cast<uint32_t>(o.b.size())), o.bytes(samples[i]);
        if (!sound) continue;
        // Sound units due by the end of video frame i: (i+1) * rate * sample_duration / timescale
        // / frames_per_unit, capped, with the last picture taking all the rest. For 8000 Hz PCM at
        // timescale 25 and duration 1, that is 320 frames per picture. For 48000 Hz AAC with
        // 1024-frame packets, it is 1 packet after the first picture (1920/1024) and 3 after the
        // second.
        const size_t end =
            i + 1 == n ? sound_frames
                       : std::min<size_t>(sound_frames, uint64_t{i + 1} * sound->rate * v.sample_duration /
                                                            v.timescale / frames_per_unit);
        // When no new sound is due, no sound chunk follows this picture, so sound chunks need not
        // pair with video samples.
        if (end <= sound_at) continue;
        sound_offsets.push_back(static_cast<uint32_t>(o.b.size()));
        sound_counts.push_back(static_cast<uint32_t>(end - sound_at));
        if (coded) {
            for (size_t k = sound_at; k < end; ++k) o.bytes(sound->packets[k]);
        } else {
            o.b.insert(o.b.end(), sound->bytes.begin() + static_cast<std::ptrdiff_t>(sound_at * sound_frame),
                       sound->bytes.begin() + static_cast<std::ptrdiff_t>(end * sound_frame));
        }
        sound_at = end;
    }
    // Without pictures the sound is one chunk of its own.
    if (sound && sound_at < sound_frames) {
        sound_offsets.push_back(static_cast<uint32_t>(o.b.size()));
        sound_counts.push_back(static_cast<uint32_t>(sound_frames - sound_at));
        o.b.insert(o.b.end(), sound->bytes.begin() + static_cast<std::ptrdiff_t>(sound_at * sound_frame),
                   sound->bytes.begin() + static_cast<std::ptrdiff_t>(sound_frames * sound_frame));
    }
    o.close(mdat);

    // n samples of sample_duration each, in the movie timescale; the sound track header reuses
    // this value.
    const uint32_t duration = n * v.sample_duration;
    const size_t moov = o.open("moov");
    movie_header(o, v.timescale, duration, sound ? 3 : 2);
    const size_t trak = o.open("trak");
    track_header(o, 1, duration, v.width, v.height);
    edit_list(o, v, duration);
    const size_t mdia = o.open("mdia");
    media_header(o, v.timescale, duration, "vide");
    const size_t minf = o.open("minf");
    table(o, "vmhd", {0, 0});
    data_information(o);
    const size_t stbl = o.open("stbl");
    avc_description(o, v, vs);
    table(o, "stts", {1, n, v.sample_duration});
    if (!v.composition.empty()) {
        o.full("ctts", 0, at);
        o.u32(n);
        // One ctts entry per offset, each with count 1, while the entry count written is n, so
        // composition must hold n offsets.
        for (uint32_t c : v.composition) o.u32(1), o.u32(c);
        o.close(at);
    }
    o.full("stss", 0, at);
    uint32_t keys = 0;
    // stss lists the 1-based numbers of key samples; key entries past the end of the vector count
    // as non-key.
    for (size_t i = 0; i < n; ++i) keys += i < v.key.size() && v.key[i];
    o.u32(keys);
    for (uint32_t i = 0; i < n; ++i)
        if (i < v.key.size() && v.key[i]) o.u32(i + 1);
    o.close(at);
    // Every video chunk holds exactly one sample, so stco has one offset per sample.
    table(o, "stsc", {1, 1, 1, 1});
    o.full("stsz", 0, at);
    o.u32(0), o.u32(n);
    for (const auto& s : samples) o.u32(static_cast<uint32_t>(s.size()));
    o.close(at);
    o.full("stco", 0, at);
    o.u32(n);
    for (uint32_t off : offsets) o.u32(off);
    o.close(at);
    o.close(stbl), o.close(minf), o.close(mdia), o.close(trak);
    if (sound) {
        const size_t strak = o.open("trak");
        track_header(o, 2, duration, 0, 0);
        const size_t smdia = o.open("mdia");
        // Media duration in sound-rate ticks: packets times packet_frames for coded sound, PCM
        // frames otherwise.
        const uint32_t media_frames = coded ? sound_frames * sound->packet_frames : sound_frames;
        media_header(o, sound->rate, media_frames, "soun");
        const size_t sminf = o.open("minf");
        table(o, "smhd", {0});
        data_information(o);
        const size_t sstbl = o.open("stbl");
        sound_description(o, *sound);
        // A single stts run: each sample lasts packet_frames ticks when coded, and one tick per
        // PCM frame otherwise.
        table(o, "stts", {1, sound_frames, coded ? sound->packet_frames : 1});
        o.full("stsc", 0, at);
        o.u32(static_cast<uint32_t>(sound_counts.size()));
        // One stsc entry per chunk, because chunk sizes vary: chunk c+1 holds sound_counts[c]
        // samples.
        for (size_t c = 0; c < sound_counts.size(); ++c)
            o.u32(static_cast<uint32_t>(c + 1)), o.u32(sound_counts[c]), o.u32(1);
        o.close(at);
        if (coded) {
            o.full("stsz", 0, at);
            o.u32(0), o.u32(sound_frames);
            for (const auto& p : sound->packets) o.u32(static_cast<uint32_t>(p.size()));
            o.close(at);
        } else {
            // All PCM samples share one size, the frame size in bytes.
            table(o, "stsz", {sound_frame, sound_frames});
        }
        o.full("stco", 0, at);
        o.u32(static_cast<uint32_t>(sound_offsets.size()));
        for (uint32_t off : sound_offsets) o.u32(off);
        o.close(at);
        o.close(sstbl), o.close(sminf), o.close(smdia), o.close(strak);
    }
    o.close(moov);
    save(path, o);
}

}  // namespace fwtest
