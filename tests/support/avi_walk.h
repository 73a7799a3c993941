// A small independent AVI reader for tests: walks the RIFF chunks of a whole
// file held in memory and follows its idx1 and OpenDML indexes.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace fwtest {

struct AviChunk {
    std::string id;   // the four characters; lists are "LIST:<type>" / "RIFF:<type>"
    uint64_t offset;  // of the data (after the 8-byte header, or the 12 of a list)
    uint32_t size;
};

class AviWalk {
public:
    explicit AviWalk(std::vector<uint8_t> bytes) : b_(std::move(bytes)) { walk(0, b_.size(), 0); }

    const std::vector<AviChunk>& chunks() const { return chunks_; }
    std::vector<AviChunk> all(const std::string& id) const {
        std::vector<AviChunk> out;
        for (const AviChunk& c : chunks_)
            if (c.id == id) out.push_back(c);
        return out;
    }
    uint32_t u32(uint64_t at) const {
        return at + 4 <= b_.size()
                   ? uint32_t(b_[at]) | b_[at + 1] << 8 | b_[at + 2] << 16 | uint32_t(b_[at + 3]) << 24
                   : 0;
    }
    uint16_t u16(uint64_t at) const { return at + 2 <= b_.size() ? uint16_t(b_[at] | b_[at + 1] << 8) : 0; }
    uint64_t u64(uint64_t at) const { return u32(at) | uint64_t{u32(at + 4)} << 32; }
    std::string text(uint64_t at, size_t n = 4) const {
        return at + n <= b_.size() ? std::string(reinterpret_cast<const char*>(&b_[at]), n) : "";
    }
    std::vector<uint8_t> data(uint64_t at, uint32_t n) const {
        if (at + n > b_.size()) return {};
        return {b_.begin() + static_cast<ptrdiff_t>(at), b_.begin() + static_cast<ptrdiff_t>(at + n)};
    }
    bool ok() const { return ok_; }

    // Chunks of stream `stream_id` ("00db", "01wb", ...) by the OpenDML
    // indexes of the stream numbered `stream` (super index, then standard
    // indexes): (data offset, size).
    std::vector<std::pair<uint64_t, uint32_t>> odml_chunks(int stream) const {
        std::vector<std::pair<uint64_t, uint32_t>> out;
        const auto indx = all("indx");
        if (stream >= static_cast<int>(indx.size())) return out;
        const uint64_t at = indx[stream].offset;
        const uint32_t entries = u32(at + 4);
        for (uint32_t e = 0; e < entries; ++e) {
            const uint64_t ix = u64(at + 24 + e * 16);  // offset of the ix## chunk header
            const uint32_t n = u32(ix + 8 + 4);
            const uint64_t base = u64(ix + 8 + 12);
            for (uint32_t i = 0; i < n; ++i)
                out.emplace_back(base + u32(ix + 8 + 24 + i * 8), u32(ix + 8 + 28 + i * 8) & 0x7FFFFFFF);
        }
        return out;
    }

    // idx1 entries of one chunk id: (data offset, size).
    std::vector<std::pair<uint64_t, uint32_t>> idx1_chunks(const std::string& id) const {
        std::vector<std::pair<uint64_t, uint32_t>> out;
        const auto idx1 = all("idx1");
        const auto movi = all("LIST:movi");
        if (idx1.empty() || movi.empty()) return out;
        const uint64_t movi_word = movi[0].offset - 4;
        for (uint64_t at = idx1[0].offset; at + 16 <= idx1[0].offset + idx1[0].size; at += 16)
            if (text(at) == id) out.emplace_back(movi_word + u32(at + 8) + 8, u32(at + 12));
        return out;
    }

private:
    void walk(uint64_t from, uint64_t to, int depth) {
        uint64_t at = from;
        while (at + 8 <= to) {
            const std::string id = text(at);
            const uint32_t size = u32(at + 4);
            if (at + 8 + size > to || depth > 4) {
                ok_ = false;
                return;
            }
            if (id == "RIFF" || id == "LIST") {
                chunks_.push_back({id + ":" + text(at + 8), at + 12, size - 4});
                walk(at + 12, at + 8 + size, depth + 1);
            } else {
                chunks_.push_back({id, at + 8, size});
            }
            at += 8 + size + (size & 1);
        }
    }

    std::vector<uint8_t> b_;
    std::vector<AviChunk> chunks_;
    bool ok_ = true;
};

}  // namespace fwtest
