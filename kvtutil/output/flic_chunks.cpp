/*
 * Builds the data of FLC chunks: palette changes, whole pictures as byte runs, and pictures as
 * byte or word deltas against the previous picture. Each picture coder clears the caller's buffer,
 * appends line by line, and returns false once the data plus a 6-byte chunk header would reach
 * `limit`, so the caller can try another form. Counts that are known only after their packets are
 * written are first reserved as zeros and then patched in place with set16. All multi-byte values
 * are little-endian.
 */
#include "flic_chunks.h"

#include <algorithm>
#include <cstring>

namespace fw::output::flic {

namespace {

// Appends a 16-bit value, low byte first; any higher bits of v are dropped.
void put16(Bytes& out, uint32_t v) {
    out.push_back(static_cast<uint8_t>(v));
    out.push_back(static_cast<uint8_t>(v >> 8));
}
// Patches a 16-bit value at an earlier position, so `at + 1` must already lie inside `out`.
void set16(Bytes& out, size_t at, uint32_t v) {
    out[at] = static_cast<uint8_t>(v);
    out[at + 1] = static_cast<uint8_t>(v >> 8);
}

// Compares colour i of the two palettes as its three R, G, B bytes.
bool entry_equal(std::span<const uint8_t, 768> a, std::span<const uint8_t, 768> b, size_t i) {
    return a[i * 3] == b[i * 3] && a[i * 3 + 1] == b[i * 3 + 1] && a[i * 3 + 2] == b[i * 3 + 2];
}

// Line coder of the byte run chunk.
void byte_run_line(const uint8_t* row, uint32_t width, Bytes& out) {
    out.push_back(0);  // packet count: readers ignore it
    uint32_t x = 0;
    while (x < width) {
        uint32_t run = 1;
        while (x + run < width && run < 127 && row[x + run] == row[x]) ++run;
        // Two or more equal bytes become a replicate packet: a positive count of at most 127, then
        // the byte.
        if (run >= 2) {
            out.push_back(static_cast<uint8_t>(run));
            out.push_back(row[x]);
            x += run;
            continue;
        }
        // A literal stops before a pair of equal bytes, unless that pair ends the line.
        uint32_t len = 1;
        while (x + len < width && len < 127) {
            const uint32_t i = x + len;
            if (i + 1 < width - 1 && row[i] == row[i + 1]) break;
            ++len;
        }
        // A literal length is stored negated in one byte, so 3 becomes 0xFD.
        out.push_back(static_cast<uint8_t>(-static_cast<int>(len)));
        out.insert(out.end(), row + x, row + x + len);
        x += len;
    }
}

// Last differing position of a line, or -1.
int64_t last_change(const uint8_t* a, const uint8_t* b, uint32_t n) {
    // Scans from the end, so the result bounds the part of the line that needs packets.
    for (int64_t i = static_cast<int64_t>(n) - 1; i >= 0; --i)
        if (a[i] != b[i]) return i;
    return -1;
}

}  // namespace

// Compares the two palettes colour by colour and emits one packet per run of changed colours: a
// skip byte, a count byte and the new RGB bytes. The skip counts from the end of the previous
// packet. Example: if colours 3 and 4 changed and then colour 10, the packets are (skip 3, count
// 2) and (skip 5, count 1).
Bytes colour_data(std::span<const uint8_t, 768> palette, std::span<const uint8_t, 768> previous, bool first) {
    Bytes out;
    // The packet count is patched in once the packets are known.
    put16(out, 0);
    uint32_t packets = 0;
    // The first palette is a single packet with skip 0 and count 0, which stands for all 256
    // colours.
    if (first) {
        out.push_back(0);
        out.push_back(0);  // 256 entries
        out.insert(out.end(), palette.begin(), palette.end());
        set16(out, 0, 1);
        return out;
    }
    size_t i = 0, skip_from = 0;
    while (i < 256) {
        if (entry_equal(palette, previous, i)) {
            ++i;
            continue;
        }
        size_t end = i;
        while (end < 256 && !entry_equal(palette, previous, end)) ++end;
        // i - skip_from is at most 255 because i stays below 256.
        out.push_back(static_cast<uint8_t>(i - skip_from));
        out.push_back(static_cast<uint8_t>(end - i));  // 256 becomes 0
        out.insert(out.end(), palette.begin() + i * 3, palette.begin() + end * 3);
        ++packets;
        i = skip_from = end;
    }
    // An unchanged palette gives no data, and the writer then adds no colour chunk.
    if (packets == 0) return {};
    set16(out, 0, packets);
    return out;
}

// Codes each line in turn, with no header of its own. The whole picture, together with the 6-byte
// chunk header, must stay below `limit`; otherwise the result is false.
bool byte_run(std::span<const uint8_t> picture, uint32_t width, uint32_t height, size_t limit, Bytes& out) {
    out.clear();
    for (uint32_t y = 0; y < height; ++y) {
        byte_run_line(picture.data() + size_t{y} * width, width, out);
        if (out.size() + 6 >= limit) return false;
    }
    return true;
}

// Codes only the lines from the first changed one to the last, after a header holding the first
// line's number and the line count. Each line holds a packet count byte, then packets of a skip
// byte over unchanged bytes and a count byte. A negative count repeats one byte; a positive count
// is followed by that many literal bytes, the reverse of the byte run signs. The packets of a line
// stop after its last changed byte.
bool byte_delta(std::span<const uint8_t> picture, std::span<const uint8_t> previous, uint32_t width,
                uint32_t height, size_t limit, Bytes& out) {
    out.clear();
    uint32_t first = 0;
    // If no line changed, first and last both end at height and the line count is 0.
    while (first < height &&
           last_change(&picture[size_t{first} * width], &previous[size_t{first} * width], width) < 0)
        ++first;
    uint32_t last = height;
    while (last > first &&
           last_change(&picture[size_t{last - 1} * width], &previous[size_t{last - 1} * width], width) < 0)
        --last;
    put16(out, first);
    put16(out, last - first);
    for (uint32_t y = first; y < last; ++y) {
        const uint8_t* row = &picture[size_t{y} * width];
        const uint8_t* old = &previous[size_t{y} * width];
        const int64_t end = last_change(row, old, width) + 1;  // packets cover [0, end)
        const size_t count_at = out.size();
        out.push_back(0);
        uint32_t packets = 0;
        int64_t x = 0;
        // unchanged4 marks four unchanged bytes, where a new skip can start. equal4 marks four
        // equal bytes before the line's end, where a replicate packet can start.
        auto unchanged4 = [&](int64_t i) { return i + 4 <= width && std::memcmp(row + i, old + i, 4) == 0; };
        auto equal4 = [&](int64_t i) {
            return i + 4 <= end && row[i] == row[i + 1] && row[i] == row[i + 2] && row[i] == row[i + 3];
        };
        while (x < end) {
            // The skip byte holds at most 255, so a longer unchanged stretch is split over several
            // packets.
            int64_t skip = 0;
            while (x + skip < end && row[x + skip] == old[x + skip] && skip < 255) ++skip;
            x += skip;
            out.push_back(static_cast<uint8_t>(skip));
            ++packets;
            if (x >= end) {
                out.push_back(0);  // an empty literal after a long skip
                continue;
            }
            if (equal4(x)) {
                int64_t len = 1;
                while (x + len < end && len < 127 && row[x + len] == row[x] && !unchanged4(x + len)) ++len;
                out.push_back(static_cast<uint8_t>(-static_cast<int>(len)));
                out.push_back(row[x]);
                x += len;
            } else {
                int64_t len = 1;
                while (x + len < end && len < 127 && !unchanged4(x + len) && !equal4(x + len)) ++len;
                out.push_back(static_cast<uint8_t>(len));
                out.insert(out.end(), row + x, row + x + len);
                x += len;
            }
            if (out.size() + 6 >= limit) return false;
        }
        out[count_at] = static_cast<uint8_t>(packets);
        // The count byte was stored truncated, so a line with more than 255 packets fails the
        // coder.
        if (packets > 255 || out.size() + 6 >= limit) return false;
    }
    return out.size() + 6 < limit;
}

// Codes lines as 16-bit words, so the width must be even. Each coded line starts with a word
// holding its packet count. If unchanged lines came before it, a word holding minus their number
// goes first. Each packet is a skip byte counted in bytes (always even), then a count byte:
// negative repeats one word, positive is followed by that many literal words. Unchanged lines
// after the last changed one emit nothing, and the leading word counts only the coded lines.
bool word_delta(std::span<const uint8_t> picture, std::span<const uint8_t> previous, uint32_t width,
                uint32_t height, size_t limit, Bytes& out) {
    out.clear();
    put16(out, 0);
    const uint32_t words = width / 2;
    uint32_t lines = 0, skipped = 0;
    // Words are read little-endian: the bytes 0x34 0x12 give 0x1234.
    auto word = [](const uint8_t* p, int64_t i) { return uint32_t(p[2 * i]) | uint32_t(p[2 * i + 1]) << 8; };
    for (uint32_t y = 0; y < height; ++y) {
        const uint8_t* row = &picture[size_t{y} * width];
        const uint8_t* old = &previous[size_t{y} * width];
        const int64_t last_byte = last_change(row, old, width);
        if (last_byte < 0) {
            ++skipped;
            continue;
        }
        // Example: if the last changed byte is 5, end is 3 and words 0 to 2 are coded.
        const int64_t end = last_byte / 2 + 1;  // words [0, end)
        // Example: three skipped lines give the word 0xFFFD.
        if (skipped) put16(out, static_cast<uint32_t>(-static_cast<int32_t>(skipped)) & 0xFFFF);
        skipped = 0;
        const size_t count_at = out.size();
        put16(out, 0);
        uint32_t packets = 0;
        // unchanged looks as far as the row's last word, not just to end, so a pair of unchanged
        // words can reach past end.
        auto unchanged = [&](int64_t i) { return i < words && word(row, i) == word(old, i); };
        auto unchanged2 = [&](int64_t i) { return unchanged(i) && unchanged(i + 1); };
        int64_t x = 0;
        while (x < end) {
            int64_t skip = 0;
            while (x + skip < end && unchanged(x + skip) && skip < 127) ++skip;  // at most 254 bytes
            x += skip;
            out.push_back(static_cast<uint8_t>(skip * 2));
            ++packets;
            if (x >= end) {
                out.push_back(0);
                continue;
            }
            // A lone last word, or two equal words, starts a replicate packet. It grows while the
            // word repeats and stops before two unchanged words.
            if (x + 1 == end || word(row, x) == word(row, x + 1)) {
                int64_t len = 1;
                while (x + len < end && len < 127 && word(row, x + len) == word(row, x) &&
                       !unchanged2(x + len))
                    ++len;
                out.push_back(static_cast<uint8_t>(-static_cast<int>(len)));
                put16(out, word(row, x));
                x += len;
            } else {
                int64_t len = 1;
                // A literal stops before two unchanged words or before three equal words, where a
                // skip or a replicate packet can start.
                auto equal3 = [&](int64_t i) {
                    return (end - i) * 2 > 4 && i + 2 < end && word(row, i) == word(row, i + 1) &&
                           word(row, i) == word(row, i + 2);
                };
                while (x + len < end && len < 127 && !unchanged2(x + len) && !equal3(x + len)) ++len;
                out.push_back(static_cast<uint8_t>(len));
                for (int64_t i = 0; i < len; ++i) put16(out, word(row, x + i));
                x += len;
            }
            if (out.size() + 6 >= limit) return false;
        }
        // The packet count goes into the word reserved at count_at.
        set16(out, count_at, packets);
        ++lines;
        if (out.size() + 6 >= limit) return false;
    }
    // The header word gets the number of coded lines; skipped lines are not counted.
    set16(out, 0, lines);
    return out.size() + 6 < limit;
}

}  // namespace fw::output::flic
