// Opening and checking the mixer's input movie.
#include "orvomake/mixer/mix_input.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>

namespace fw {
namespace {

// pread may return fewer bytes than asked, so the loop goes on from where it stopped. EINTR is
// retried; an error, or end of file (0 bytes) before n bytes, gives false.
bool read_at(int fd, uint64_t at, void* dst, size_t n) {
    auto* p = static_cast<uint8_t*>(dst);
    while (n > 0) {
        const ssize_t got = pread(fd, p, n, static_cast<off_t>(at));
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) return false;
        p += got;
        n -= static_cast<size_t>(got);
        at += static_cast<uint64_t>(got);
    }
    return true;
}

// The vector is sized to count zeros before the read, so it has count entries even when the read
// fails. Words are read as raw bytes, hence the little-endian assertion.
bool read_words(const MixInput& in, uint64_t at, std::vector<uint32_t>& out, uint64_t count) {
    out.assign(count, 0);
    if (count == 0) return true;
    static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__);
    return read_at(in.fd, in.base + at, out.data(), count * 4);
}

// Every packet offset lies inside the file and the offsets never run
// backwards, so every packet size is what the file holds.
bool index_fits(MixInput& in) {
    // With no frames there is nothing to check and largest_packet stays as it was.
    const uint32_t frames = in.frames();
    if (frames == 0) return true;
    if (!OrvoIndexSound(in.index.data(), frames, 0, in.available)) return false;
    // packet_size(k) reads index[k + 1]; the header check has already rejected more frames than
    // the index holds.
    for (uint32_t k = 0; k < frames; ++k)
        if (in.packet_size(k) > in.largest_packet) in.largest_packet = in.packet_size(k);
    return true;
}

}  // namespace

// Setting fd to -1 keeps a second Close, or the destructor after Close, from closing the
// descriptor again.
void MixInput::Close() {
    if (fd >= 0) close(fd);
    fd = -1;
}

// Steps run in order: file, header, problem flags, then tables and index. On a failure after open,
// fd stays open until Close or the destructor.
MixInputStatus MixInputOpen(MixInput& in, const char* name, uint64_t offset) {
    in.fd = name ? open(name, O_RDONLY | O_CLOEXEC) : -1;
    if (in.fd < 0) return MixInputStatus::kCannotOpen;
    // Only a hint; its result is ignored.
    posix_fadvise(in.fd, 0, 0, POSIX_FADV_SEQUENTIAL);
    struct stat st {};
    if (fstat(in.fd, &st) != 0) return MixInputStatus::kCannotOpen;
    const uint64_t size = static_cast<uint64_t>(st.st_size);
    in.base = offset;
    // An offset at or past the end leaves 0 bytes, so the header read below fails with kNotOrvo.
    in.available = size > offset ? size - offset : 0;

    uint8_t bytes[kOrvoHeaderBytes];
    if (in.available < sizeof bytes || !read_at(in.fd, in.base, bytes, sizeof bytes) ||
        !OrvoReadHeader(bytes, sizeof bytes, in.available, in.header)) {
        return MixInputStatus::kNotOrvo;
    }

    // Tables and index must lie inside the file before they are allocated.
    if (in.header.problems & (kOrvoTablesOutside | kOrvoMoreFramesThanIndex)) return MixInputStatus::kDamaged;
    // One entry more than the capacity gives the last packet an end offset.
    const uint64_t tracks = in.tracks(), entries = uint64_t{in.header.capacity()} + 1;
    const uint64_t index_at = in.header.index_offset();
    // The three tables follow the header, tracks words each. Example: with 2 tracks, ids start 16
    // bytes after the header.
    const bool read = read_words(in, sizeof bytes, in.max_decoded, tracks) &&
                      read_words(in, sizeof bytes + 4 * tracks, in.formats, tracks) &&
                      read_words(in, sizeof bytes + 8 * tracks, in.ids, tracks) &&
                      read_words(in, index_at, in.index, entries);
    if (!read || !index_fits(in)) return MixInputStatus::kDamaged;
    return MixInputStatus::kOk;
}

// A buffer smaller than the packet gives false without reading.
bool MixInputReadPacket(const MixInput& in, uint32_t k, std::span<uint8_t> out) {
    const uint32_t size = in.packet_size(k);
    return size <= out.size() && read_at(in.fd, in.base + in.packet_offset(k), out.data(), size);
}

// Example: a 10-byte packet, 1 track, length 3: the chunk is 7 bytes (the length word included)
// and rest the last 3.
bool MixSplitPacket(std::span<const uint8_t> packet, uint32_t tracks,
                    std::vector<std::span<const uint8_t>>& chunks, std::span<const uint8_t>& rest) {
    // On false, chunks holds those found before the bad one.
    chunks.clear();
    size_t pos = 0;
    for (uint32_t t = 0; t < tracks; ++t) {
        // Both checks subtract from the bytes left, so pos + 4 + length never passes the packet's
        // end.
        if (packet.size() - pos < 4) return false;
        const uint32_t length = OrvoGet32(packet.data() + pos);
        if (length > packet.size() - pos - 4) return false;
        chunks.push_back(packet.subspan(pos, 4 + size_t{length}));
        pos += 4 + size_t{length};
    }
    rest = packet.subspan(pos);
    return true;
}

}  // namespace fw
