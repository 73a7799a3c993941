// Reads an Orvo movie for analysis: the header and frame index, each frame
// packet split into its sound and plane parts, and the planes decoded with a
// record of every block's coding. The file is untrusted: every table, length
// and plane is checked, and a damaged frame is reported, never read past.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "common/format/orvo_header.h"
#include "common/plane/plane_decode.h"

namespace kvtana {

inline constexpr int kBlockTypes = 10;

// Bytes of one frame packet by part. The parts always add up to `total`:
// when a plane cannot be decoded, the rest of the packet is counted in the
// part where decoding stopped.
struct FrameBytes {
    bool key = false;
    uint32_t total = 0;
    uint32_t sound = 0;  // every track's chunks with their length fields
    uint32_t alpha = 0;  // with its length field
    uint32_t luma = 0;   // with its length field (revision 'i')
    uint32_t cr = 0;
    uint32_t cb = 0;
};

// A decoded plane's block record and its counts by block type.
struct PlaneBlocks {
    int columns = 0, rows = 0;
    std::vector<fw::PlaneBlockInfo> blocks;
    std::array<uint32_t, kBlockTypes> counts{};
};

class MovieScan {
public:
    // name: a path, or "program|offset" for a movie inside a program file.
    static std::unique_ptr<MovieScan> open(const std::string& name, std::string& error);
    ~MovieScan();
    MovieScan(const MovieScan&) = delete;
    MovieScan& operator=(const MovieScan&) = delete;

    const fw::OrvoHeader& header() const { return header_; }
    uint32_t frames() const { return header_.frames(); }
    uint32_t width() const { return header_.width(); }
    uint32_t height() const { return header_.height(); }
    bool has_alpha() const;
    bool grayscale() const;
    // The index's packet size and key bit of 0-based frame k.
    uint32_t packet_size(uint32_t k) const;
    bool is_key(uint32_t k) const;

    // Decodes 0-based frame k (from the nearest key frame before it unless
    // it follows the frame decoded last). False with the reason when a packet
    // cannot be read or a plane is damaged; the bytes are still filled in.
    bool decode(uint32_t k, std::string& error);
    // Results of the frame decoded last.
    const FrameBytes& bytes() const { return bytes_; }
    const PlaneBlocks& luma_blocks() const { return blocks_[kLuma]; }
    const PlaneBlocks& chroma_blocks(int which) const { return blocks_[kCr + which]; }
    // The decoded picture at the stored size, 32-bit pixels (B, G, R, 0).
    void picture(std::vector<uint32_t>& pixels) const;

private:
    enum Slot { kLuma = 0, kCr = 1, kCb = 2, kAlpha = 3 };
    MovieScan() = default;
    bool load_tables(std::string& error);
    bool read_packet(uint32_t k, std::string& error);
    bool decode_packet(std::string& error);
    bool decode_plane(Slot slot, std::span<const uint8_t> bits, size_t& used, std::string& error);

    int fd_ = -1;
    uint64_t base_ = 0;       // the movie's first byte in the file
    uint64_t available_ = 0;  // bytes of the movie
    fw::OrvoHeader header_;
    std::vector<uint32_t> index_;  // frames + 1 entries
    std::vector<uint8_t> packet_;
    uint32_t luma_w_ = 0, luma_h_ = 0, chroma_w_ = 0, chroma_h_ = 0;
    std::vector<uint8_t> sets_[2], alpha_[2];
    int current_ = 0;  // set holding the newest picture
    int64_t last_decoded_ = -1;
    bool last_ok_ = false;
    std::unique_ptr<fw::PlaneScratch> scratch_;
    FrameBytes bytes_;
    PlaneBlocks blocks_[4];
    uint32_t frame_ = 0;
};

}  // namespace kvtana
