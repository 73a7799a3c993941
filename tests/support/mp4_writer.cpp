#include "mp4_writer.h"

#include <fstream>

namespace fwtest {

namespace {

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
        const auto n = static_cast<uint32_t>(b.size() - at);
        for (int i = 0; i < 4; ++i) b[at + i] = static_cast<uint8_t>(n >> (24 - 8 * i));
    }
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
    while (i + 3 <= au.size()) {
        if (au[i] == 0 && au[i + 1] == 0 && au[i + 2] == 1) {
            if (in) {
                size_t end = i;
                while (end > start && au[end - 1] == 0) --end;
                out.emplace_back(au.begin() + static_cast<std::ptrdiff_t>(start), au.begin() + static_cast<std::ptrdiff_t>(end));
            }
            i += 3, start = i, in = true;
        } else {
            ++i;
        }
    }
    if (in) out.emplace_back(au.begin() + static_cast<std::ptrdiff_t>(start), au.end());
    return out;
}

}  // namespace

void write_mp4(const std::string& path, const Mp4Video& v) {
    std::vector<uint8_t> sps, pps;
    std::vector<std::vector<uint8_t>> samples;
    for (const auto& au : v.units) {
        std::vector<uint8_t> s;
        for (const auto& nal : nal_units(au)) {
            const int type = nal.empty() ? 0 : nal[0] & 31;
            if (type == 7 && sps.empty()) sps = nal;
            if (type == 8 && pps.empty()) pps = nal;
            if (type == 7 || type == 8 || type == 9) continue;
            const auto n = static_cast<uint32_t>(nal.size());
            s.insert(s.end(), {uint8_t(n >> 24), uint8_t(n >> 16), uint8_t(n >> 8), uint8_t(n)});
            s.insert(s.end(), nal.begin(), nal.end());
        }
        samples.push_back(std::move(s));
    }
    Out o;
    size_t at = o.open("ftyp");
    o.tag("isom"), o.u32(512), o.tag("isom"), o.tag("avc1");
    o.close(at);
    const size_t mdat = o.open("mdat");
    std::vector<uint32_t> offsets;
    for (const auto& s : samples) offsets.push_back(static_cast<uint32_t>(o.b.size())), o.bytes(s);
    o.close(mdat);

    const auto n = static_cast<uint32_t>(samples.size());
    const size_t moov = o.open("moov");
    o.full("mvhd", 0, at);
    o.u32(0), o.u32(0), o.u32(v.timescale), o.u32(n * v.sample_duration), o.u32(0x10000), o.u16(0x100);
    for (int i = 0; i < 10; ++i) o.u8(0);
    for (uint32_t m : {0x10000u, 0u, 0u, 0u, 0x10000u, 0u, 0u, 0u, 0x40000000u}) o.u32(m);
    for (int i = 0; i < 6; ++i) o.u32(0);
    o.u32(2);
    o.close(at);
    const size_t trak = o.open("trak");
    o.full("tkhd", 3, at);
    o.u32(0), o.u32(0), o.u32(1), o.u32(0), o.u32(n * v.sample_duration), o.u32(0), o.u32(0), o.u32(0), o.u32(0);
    for (uint32_t m : {0x10000u, 0u, 0u, 0u, 0x10000u, 0u, 0u, 0u, 0x40000000u}) o.u32(m);
    o.u32(v.width << 16), o.u32(v.height << 16);
    o.close(at);
    const size_t mdia = o.open("mdia");
    o.full("mdhd", 0, at);
    o.u32(0), o.u32(0), o.u32(v.timescale), o.u32(n * v.sample_duration), o.u16(0x55C4), o.u16(0);
    o.close(at);
    o.full("hdlr", 0, at);
    o.u32(0), o.tag("vide"), o.u32(0), o.u32(0), o.u32(0), o.u8(0);
    o.close(at);
    const size_t minf = o.open("minf");
    o.full("vmhd", 1, at);
    o.u32(0), o.u32(0);
    o.close(at);
    const size_t dinf = o.open("dinf");
    size_t dref;
    o.full("dref", 0, dref);
    o.u32(1);
    o.full("url ", 1, at);
    o.close(at);
    o.close(dref);
    o.close(dinf);
    const size_t stbl = o.open("stbl");
    size_t stsd;
    o.full("stsd", 0, stsd);
    o.u32(1);
    const size_t avc1 = o.open("avc1");
    for (int i = 0; i < 6; ++i) o.u8(0);
    o.u16(1);
    for (int i = 0; i < 16; ++i) o.u8(0);
    o.u16(v.width), o.u16(v.height), o.u32(0x480000), o.u32(0x480000), o.u32(0), o.u16(1);
    for (int i = 0; i < 32; ++i) o.u8(0);
    o.u16(24), o.u16(0xFFFF);
    at = o.open("avcC");
    o.u8(1), o.u8(sps.size() > 1 ? sps[1] : 100), o.u8(sps.size() > 2 ? sps[2] : 0), o.u8(sps.size() > 3 ? sps[3] : 40);
    o.u8(0xFF), o.u8(0xE1), o.u16(static_cast<uint32_t>(sps.size())), o.bytes(sps);
    o.u8(1), o.u16(static_cast<uint32_t>(pps.size())), o.bytes(pps);
    o.close(at);
    o.close(avc1);
    o.close(stsd);
    o.full("stts", 0, at);
    o.u32(1), o.u32(n), o.u32(v.sample_duration);
    o.close(at);
    o.full("stss", 0, at);
    uint32_t keys = 0;
    for (size_t i = 0; i < n; ++i) keys += i < v.key.size() && v.key[i];
    o.u32(keys);
    for (uint32_t i = 0; i < n; ++i)
        if (i < v.key.size() && v.key[i]) o.u32(i + 1);
    o.close(at);
    o.full("stsc", 0, at);
    o.u32(1), o.u32(1), o.u32(1), o.u32(1);
    o.close(at);
    o.full("stsz", 0, at);
    o.u32(0), o.u32(n);
    for (const auto& s : samples) o.u32(static_cast<uint32_t>(s.size()));
    o.close(at);
    o.full("stco", 0, at);
    o.u32(n);
    for (uint32_t off : offsets) o.u32(off);
    o.close(at);
    o.close(stbl);
    o.close(minf);
    o.close(mdia);
    o.close(trak);
    o.close(moov);
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(o.b.data()), static_cast<std::streamsize>(o.b.size()));
}

}  // namespace fwtest
