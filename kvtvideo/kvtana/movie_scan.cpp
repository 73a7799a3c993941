// Movie analysis reading: tables, packet parts and plane decoding with the
// block record switched on.
#include "kvtvideo/kvtana/movie_scan.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <new>

#include "common/format/orvo_format.h"
#include "kvt_reader.h"

namespace kvtana {
namespace {

// Keeps reading until all n bytes arrive, since pread may return fewer. An interrupted call is
// retried, and an error or end of file before n bytes gives false.
bool read_at(int fd, uint64_t offset, void* dst, size_t n) {
    auto* p = static_cast<uint8_t*>(dst);
    while (n > 0) {
        const ssize_t got = ::pread(fd, p, n, static_cast<off_t>(offset));
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) return false;
        p += got;
        n -= static_cast<size_t>(got);
        offset += static_cast<uint64_t>(got);
    }
    return true;
}

// "program|offset": the movie starts `offset` bytes into the program file. A
// name whose tail after the last bar is no number is a plain path.
std::string split_movie_name(const std::string& name, uint64_t& offset) {
    // "data.pak|4096" gives the path "data.pak" and offset 4096, while "a|b", "|12" and "a|" stay
    // whole paths with offset 0.
    offset = 0;
    const size_t bar = name.rfind('|');
    if (bar == std::string::npos || bar == 0 || bar + 1 == name.size()) return name;
    const char* last = name.data() + name.size();
    uint64_t value = 0;
    const auto [end, ec] = std::from_chars(name.data() + bar + 1, last, value);
    if (ec != std::errc() || end != last) return name;
    offset = value;
    return name.substr(0, bar);
}

std::string frame_text(uint32_t k) { return "Frame " + std::to_string(k + 1) + ": "; }

}  // namespace

MovieScan::~MovieScan() {
    if (fd_ >= 0) ::close(fd_);
}

std::unique_ptr<MovieScan> MovieScan::open(const std::string& name, std::string& error) {
    std::unique_ptr<MovieScan> m(new MovieScan);
    uint64_t offset = 0;
    const std::string path = split_movie_name(name, offset);
    m->fd_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    struct stat st {};
    // The strerror text is added only when open itself failed; a failed fstat or a path that is
    // not a regular file gets the bare message.
    if (m->fd_ < 0 || ::fstat(m->fd_, &st) != 0 || !S_ISREG(st.st_mode)) {
        error = "Error opening file: " + path +
                (m->fd_ < 0 ? " (" + std::string(std::strerror(errno)) + ")" : "");
        return nullptr;
    }
    const auto size = static_cast<uint64_t>(st.st_size);
    if (offset >= size) {
        error = "Error opening file: " + path + " holds no movie at offset " + std::to_string(offset) + ".";
        return nullptr;
    }
    // load_tables reads relative to base_ and bounds its checks by available_, so both must be set
    // first.
    m->base_ = offset;
    m->available_ = size - offset;
    try {
        if (!m->load_tables(error)) return nullptr;
    } catch (const std::bad_alloc&) {
        // A header may claim a picture of up to 16384 x 16384 samples.
        error = "Out of memory.";
        return nullptr;
    }
    return m;
}

bool MovieScan::load_tables(std::string& error) {
    uint8_t head[fw::kOrvoHeaderBytes] = {};
    // A file shorter than a header passes only the bytes it has, and the header parser then judges
    // them.
    const size_t n = static_cast<size_t>(std::min<uint64_t>(available_, sizeof head));
    if (!read_at(fd_, base_, head, n) || !fw::OrvoReadHeader(head, n, available_, header_)) {
        error = "Not a Orvo file.";
        return false;
    }
    if (header_.frames() == 0) {
        error = "The file doesn't contain any compressed frames yet.";
        return false;
    }
    if (header_.problems & fw::kOrvoBadPicture) {
        error = "The file is damaged: its picture size is out of range.";
        return false;
    }
    if (header_.problems & (fw::kOrvoTablesOutside | fw::kOrvoMoreFramesThanIndex | fw::kOrvoBeyond32Bits)) {
        error = "The file is damaged: its frame index does not fit the file.";
        return false;
    }
    // The index holds frames + 1 words so each packet ends where the next one begins. Bit 0 of
    // each word marks a key frame and is masked off to get the offset.
    index_.resize(size_t{header_.frames()} + 1);
    if (!read_at(fd_, base_ + header_.index_offset(), index_.data(), index_.size() * 4)) {
        error = "The file is damaged: its frame index cannot be read.";
        return false;
    }
    fw::OrvoWordsFromFile(index_.data(), index_.size());
    if (!fw::OrvoIndexSound(index_.data(), header_.frames(), header_.first_packet(), available_)) {
        error = "The file is damaged: its frame index points outside the file or runs backwards.";
        return false;
    }
    const fw::OrvoPlaneGeometry g = fw::OrvoPlaneGeometryOf(header_.width(), header_.height());
    chroma_w_ = static_cast<uint32_t>(g.chroma_width);
    chroma_h_ = static_cast<uint32_t>(g.chroma_height);
    // Luma sizes are taken as twice the chroma sizes, so buffers and pitches use these even sizes
    // rather than the header's width and height.
    luma_w_ = 2 * chroma_w_;
    luma_h_ = 2 * chroma_h_;
    const size_t luma = size_t{luma_w_} * luma_h_;
    // Two picture sets are kept, each laid out as Y, then Cr, then Cb. Chroma starts at 128, the
    // middle of the 8-bit range, so planes never decoded, as in a grayscale movie, carry no
    // colour.
    for (int s = 0; s < 2; ++s) {
        sets_[s].assign(luma + 2 * size_t{chroma_w_} * chroma_h_, 0);
        std::fill(sets_[s].begin() + static_cast<ptrdiff_t>(luma), sets_[s].end(), uint8_t{128});
        if (has_alpha()) alpha_[s].assign(luma, 0);
    }
    scratch_ = std::make_unique<fw::PlaneScratch>(static_cast<int>(luma_w_));
    return true;
}

bool MovieScan::has_alpha() const { return (header_.video_flags() & fw::kOrvoFlagAlpha) != 0; }
bool MovieScan::grayscale() const { return (header_.video_flags() & fw::kOrvoFlagGrayscale) != 0; }

uint32_t MovieScan::packet_size(uint32_t k) const {
    if (k >= frames()) return 0;
    // For example, words 1001 and 1500 give a 500-byte packet from offset 1000, and bit 0 of 1001
    // marks it as a key frame.
    return (index_[k + 1] & ~1u) - (index_[k] & ~1u);
}

bool MovieScan::is_key(uint32_t k) const { return k < frames() && (index_[k] & 1u) != 0; }

bool MovieScan::read_packet(uint32_t k, std::string& error) {
    packet_.resize(packet_size(k));
    if (!read_at(fd_, base_ + (index_[k] & ~1u), packet_.data(), packet_.size())) {
        error = frame_text(k) + "the packet cannot be read.";
        return false;
    }
    return true;
}

bool MovieScan::decode(uint32_t k, std::string& error) {
    if (k >= frames()) {
        error = frame_text(k) + "no such frame.";
        return false;
    }
    // Asking again for the last frame returns the cached outcome without decoding anything.
    if (static_cast<int64_t>(k) == last_decoded_) {
        if (!last_ok_) error = frame_text(k) + "could not be decoded.";
        return last_ok_;
    }
    uint32_t from = k;
    // Only the frame right after a good decode can build on the current picture. Any other
    // request, or one after a failure, restarts from the nearest key frame at or before k, or from
    // frame 0. For example, with a key frame at 10, asking for 14 after 5 decodes 10 through 14.
    if (static_cast<int64_t>(k) != last_decoded_ + 1 || !last_ok_) {
        while (from > 0 && !is_key(from)) --from;
    }
    bool ok = true;
    for (uint32_t f = from; f <= k; ++f) {
        frame_ = f;
        std::string why;
        ok = read_packet(f, why) && decode_packet(why);
        last_decoded_ = f;
        last_ok_ = ok;
        if (!ok && f == k) error = why;
        if (!ok && f < k) {
            error = why + " Frame " + std::to_string(k + 1) + " depends on it.";
            // Still split the chosen frame's packet for its byte counts.
            std::string ignored;
            if (read_packet(k, ignored)) {
                frame_ = k;
                decode_packet(ignored);
            }
            // Marking k as failed makes a repeated request return at once, and it makes the next
            // frame restart from a key frame.
            last_decoded_ = k;
            last_ok_ = false;
            return false;
        }
    }
    return ok;
}

// Writes into set 1 - current_ and reads references from set current_. Because decode_packet flips
// current_ only after every plane succeeds, a failed frame leaves the reference set as it was.
bool MovieScan::decode_plane(Slot slot, std::span<const uint8_t> bits, size_t& used, std::string& error) {
    const bool chroma = slot == kCr || slot == kCb;
    const fw::OrvoPlaneGeometry coded = fw::OrvoPlaneGeometryOf(header_.width(), header_.height());
    fw::PlaneDecodeArgs a;
    a.width = static_cast<int>(chroma ? coded.chroma_width : coded.luma_width);
    a.height = static_cast<int>(chroma ? coded.chroma_height : coded.luma_height);
    // Chroma rows are luma_w_ / 2 = chroma_w_ samples apart, matching the layout built in
    // load_tables.
    a.pitch = chroma ? luma_w_ / 2 : luma_w_;
    a.kind = chroma ? fw::PlaneKind::chroma : fw::PlaneKind::luma;
    a.folded_colors = header_.revision() != 'i';
    const size_t luma = size_t{luma_w_} * luma_h_;
    const size_t offset = slot == kCr ? luma : slot == kCb ? luma + size_t{chroma_w_} * chroma_h_ : 0;
    const int dst = 1 - current_;
    if (slot == kAlpha) {
        a.dst = alpha_[dst].data();
        a.ref = alpha_[current_].data();
    } else {
        a.dst = sets_[dst].data() + offset;
        a.ref = sets_[current_].data() + offset;
    }
    PlaneBlocks& pb = blocks_[slot];
    // Only whole 8 by 8 blocks are recorded; a plane 100 samples wide gives 12 columns.
    pb.columns = a.width / 8;
    pb.rows = a.height / 8;
    pb.blocks.assign(size_t(pb.columns) * pb.rows, fw::PlaneBlockInfo{});
    pb.counts.fill(0);
    a.blocks = pb.blocks.data();
    const fw::PlaneDecodeResult r = fw::plane_decode(bits, a, *scratch_);
    // used is clamped to the input, so the caller's position never moves past the packet.
    used = std::min(r.bytes_used, bits.size());
    if (r.status != fw::PlaneStatus::ok) {
        static const char* const names[] = {"Y", "Cr", "Cb", "alpha"};
        error = std::string("the ") + names[slot] + " plane is damaged (" + fw::plane_status_text(r.status) +
                ").";
        return false;
    }
    // Any type beyond the last known one is counted in the last slot.
    for (const fw::PlaneBlockInfo& b : pb.blocks) ++pb.counts[std::min<int>(b.type, kBlockTypes - 1)];
    return true;
}

bool MovieScan::decode_packet(std::string& error) {
    FrameBytes& fb = bytes_;
    fb = FrameBytes{};
    fb.key = is_key(frame_);
    fb.total = static_cast<uint32_t>(packet_.size());
    const std::span<const uint8_t> p(packet_);
    size_t pos = 0;
    // The rest of the packet from `pos` on goes to one part when the packet
    // turns out to be damaged there.
    auto damaged = [&](uint32_t& part, const std::string& what) {
        part += static_cast<uint32_t>(p.size() - pos);
        error = frame_text(frame_) + what;
        return false;
    };
    for (uint32_t t = 0; t < header_.tracks(); ++t) {
        // Each sound chunk is a 4-byte length that does not count itself, followed by that many
        // bytes; the check keeps the chunk inside the packet before pos moves on.
        if (p.size() - pos < 4 || fw::OrvoGet32(p.data() + pos) > p.size() - pos - 4)
            return damaged(fb.sound, "a sound chunk runs past the packet.");
        const size_t chunk = 4 + size_t{fw::OrvoGet32(p.data() + pos)};
        fb.sound += static_cast<uint32_t>(chunk);
        pos += chunk;
    }
    // A length field that counts itself: [A + 4][A bytes].
    auto section = [&](std::span<const uint8_t>& body) {
        if (p.size() - pos < 4) return false;
        const uint32_t len = fw::OrvoGet32(p.data() + pos);
        // For example, a length of 104 gives a 100-byte body after the field, while a length below
        // 4 or one past the packet's end fails.
        if (len < 4 || len > p.size() - pos) return false;
        body = p.subspan(pos + 4, len - 4);
        return true;
    };
    size_t used = 0;
    std::span<const uint8_t> body;
    if (has_alpha()) {
        if (!section(body)) return damaged(fb.alpha, "the alpha plane's length runs past the packet.");
        if (!decode_plane(kAlpha, body, used, error)) return damaged(fb.alpha, error);
        fb.alpha = static_cast<uint32_t>(body.size() + 4);
        pos += fb.alpha;
    }
    // Revision 'i' gives the Y plane a length field; otherwise there is none, and the Y bytes are
    // whatever the decoder consumed.
    if (header_.revision() == 'i') {
        if (!section(body)) return damaged(fb.luma, "the Y plane's length runs past the packet.");
        if (!decode_plane(kLuma, body, used, error)) return damaged(fb.luma, error);
        fb.luma = static_cast<uint32_t>(body.size() + 4);
    } else {
        if (!decode_plane(kLuma, p.subspan(pos), used, error)) return damaged(fb.luma, error);
        fb.luma = static_cast<uint32_t>(used);
    }
    pos += fb.luma;
    if (!grayscale()) {
        if (!decode_plane(kCr, p.subspan(pos), used, error)) return damaged(fb.cr, error);
        fb.cr = static_cast<uint32_t>(used);
        pos += used;
        if (!decode_plane(kCb, p.subspan(pos), used, error)) return damaged(fb.cb, error);
        fb.cb = static_cast<uint32_t>(p.size() - pos);  // the Cb plane ends where the packet ends
    } else if (pos < p.size()) {
        // Bytes after Y in a grayscale packet are counted with Y, so the parts still add up to the
        // packet size.
        fb.luma += static_cast<uint32_t>(p.size() - pos);
    }
    // Flipping only here makes the newly written set the shown picture and the reference for the
    // next frame.
    current_ = 1 - current_;
    return true;
}

// Blits the current set, which is the last successfully decoded picture, at the header's width and
// height, reading from planes padded to luma_w_ by luma_h_; flags follow the header's grayscale
// bit and revision.
void MovieScan::picture(std::vector<uint32_t>& pixels) const {
    const uint32_t w = width(), h = height();
    pixels.assign(size_t{w} * h, 0);
    uint32_t flags = YUV_SURFACE_32;
    if (grayscale()) flags |= ORVO_READER_GRAYSCALE;
    if (header_.revision() == 'f' || header_.revision() == 'g') flags |= ORVO_READER_OLD_COLOURS;
    YUV_init(YUV_SURFACE_32);
    YUV_blit_32bpp(pixels.data(), 0, 0, static_cast<int32_t>(w * 4), sets_[current_].data(), 0, 0, w, h,
                   luma_w_, luma_h_, nullptr, flags);
}

}  // namespace kvtana
