/*
 * Builds RLA files in memory for the reader's tests. rla_bytes starts from a zeroed 740-byte
 * header and sets a few big-endian fields. It then reserves one 32-bit offset per scanline, and
 * for each scanline fills that slot with the current end of the buffer before appending the line's
 * colour channels, matte channel and extra channels, each run-length coded by encode. write_rla
 * only writes those bytes to a file. rla_word_channels and rla_float_channels split 32-bit values
 * into four byte channels, most significant byte first, for use as RlaImage::extra.
 */
#include "rla_writer.h"

#include <cstring>
#include <fstream>

namespace fwtest {

namespace {

// Stores the low 16 bits of v big-endian at b[at] and b[at + 1]; higher bits are dropped and b
// must already be long enough.
void be16(std::vector<uint8_t>& b, size_t at, uint32_t v) {
    b[at] = static_cast<uint8_t>(v >> 8);
    b[at + 1] = static_cast<uint8_t>(v);
}

// Runs of equal bytes become repeat packets, the rest literal packets.
std::vector<uint8_t> encode(const uint8_t* p, size_t n) {
    std::vector<uint8_t> out;
    size_t i = 0;
    while (i < n) {
        size_t run = 1;
        while (i + run < n && run < 128 && p[i + run] == p[i]) ++run;
        // A run of three or more equal bytes, capped at 128, becomes a repeat packet of count byte
        // run - 1 followed by the byte; e.g. five 7s give 04 07.
        if (run >= 3) {
            out.push_back(static_cast<uint8_t>(run - 1));
            out.push_back(p[i]);
            i += run;
            continue;
        }
        // Otherwise literal bytes are gathered, up to 128, stopping where three equal bytes begin
        // so that run is coded as a repeat next.
        size_t lit = 0;
        while (i + lit < n && lit < 128 &&
               !(i + lit + 2 < n && p[i + lit] == p[i + lit + 1] && p[i + lit] == p[i + lit + 2]))
            ++lit;
        // The literal count is stored negated in one byte, e.g. three literals give 0xFD and 128
        // give 0x80.
        out.push_back(static_cast<uint8_t>(-static_cast<int>(lit)));
        for (size_t k = 0; k < lit; ++k) out.push_back(p[i + k]);
        i += lit;
    }
    // Each channel is prefixed with its coded length as a big-endian 16-bit number; only the low
    // 16 bits of the length are kept.
    std::vector<uint8_t> channel = {static_cast<uint8_t>(out.size() >> 8), static_cast<uint8_t>(out.size())};
    for (uint8_t v : out) channel.push_back(v);
    return channel;
}

}  // namespace

std::vector<uint8_t> rla_bytes(const RlaImage& im) {
    std::vector<uint8_t> b(740, 0);
    const uint32_t w = im.width, h = im.height;
    be16(b, 2, w - 1), be16(b, 6, h - 1);
    be16(b, 10, w - 1);
    be16(b, im.bottom_below_top ? 14 : 12, h - 1);
    be16(b, 20, 3);
    be16(b, 22, im.matte ? 1 : 0);
    be16(b, 26, im.revision);
    std::memcpy(&b[400], im.program.data(), std::min<size_t>(im.program.size(), 64));
    be16(b, 658, 8), be16(b, 662, 8);
    const size_t table = b.size();
    // The scanline table sits right after the header, four bytes per line, filled below with where
    // each line's data starts.
    b.resize(table + 4 * size_t{h});
    // Line i of the table: from the bottom up when bottom lies below top.
    for (uint32_t i = 0; i < h; ++i) {
        const uint32_t y = im.bottom_below_top ? h - 1 - i : i;
        const auto at = static_cast<uint32_t>(b.size());
        // The offset is written big-endian; e.g. the first line after a 3-line table starts at 740
        // + 12 = 752, stored as 00 00 02 F0.
        for (int k = 0; k < 4; ++k) b[table + 4 * i + k] = static_cast<uint8_t>(at >> (24 - 8 * k));
        std::vector<uint8_t> line(w);
        // Three colour channels, plus alpha when matte is set; rgba is read at four bytes per
        // pixel either way.
        for (int c = 0; c < (im.matte ? 4 : 3); ++c) {
            for (uint32_t x = 0; x < w; ++x) line[x] = im.rgba[(size_t{y} * w + x) * 4 + c];
            const auto ch = encode(line.data(), w);
            b.insert(b.end(), ch.begin(), ch.end());
        }
        for (const auto& extra : im.extra) {
            const auto ch = encode(&extra[size_t{y} * w], w);
            b.insert(b.end(), ch.begin(), ch.end());
        }
    }
    return b;
}

void write_rla(const std::string& path, const RlaImage& im) {
    const auto b = rla_bytes(im);
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
}

std::vector<std::vector<uint8_t>> rla_word_channels(const std::vector<uint32_t>& words) {
    std::vector<std::vector<uint8_t>> ch(4, std::vector<uint8_t>(words.size()));
    for (size_t i = 0; i < words.size(); ++i)
        for (int k = 0; k < 4; ++k) ch[k][i] = static_cast<uint8_t>(words[i] >> (24 - 8 * k));
    return ch;
}

std::vector<std::vector<uint8_t>> rla_float_channels(const std::vector<float>& values) {
    std::vector<uint32_t> words(values.size());
    for (size_t i = 0; i < values.size(); ++i) std::memcpy(&words[i], &values[i], 4);
    return rla_word_channels(words);
}

}  // namespace fwtest
