// ZembOpen and ZembClose: header, frame tables, the four value trees of the
// tree chunk, and the choice between holding every frame in memory and
// streaming them through a read-ahead buffer.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <new>

#include "common/audio/decoder.h"
#include "kvtutil/zembra/zembra_record.h"

using namespace fw;
using namespace fw::zembra;

namespace {

constexpr const char* kCannotOpen = "Couldn't open the Zembra file\r\n";
constexpr const char* kNoRecord = "Couldn't allocate Zemb structure\r\n";
constexpr const char* kNotZembra = "Wasn't a Zembra file\r\n";
constexpr const char* kNoTables = "Couldn't allocate track table\r\n";
constexpr const char* kNoInput = "Couldn't allocate input buffer\r\n";
constexpr const char* kNoIoBuffer = "Couldn't allocate I/O buffer\r\n";

constexpr uint32_t kMaxSide = 16384;
// A value tree has at most 65536 leaves, so at most 65535 branches.
constexpr uint32_t kMaxTreeBranches = 65536;
constexpr uint32_t kLutBits[4] = {12, 12, 12, 10};
// Read-ahead sizes beyond this only waste memory.
constexpr uint64_t kMaxReadAhead = 1u << 24;

uint64_t round_up(uint64_t v, uint64_t to) { return (v + to - 1) / to * to; }

void release(ZembRecord* r) {
    if (!r) return;
    for (OrvoAudioDecoder*& d : r->decoders) {
        audio_decoder_close(d);
        d = nullptr;
    }
    file_close(r->file);
    r->~ZembRecord();
    std::memset(static_cast<void*>(r), 0, sizeof *r);
    utilfree(r);
}

ZembMovie* fail(ZembRecord* r, MovieFile* f, bool trace, const char* message) {
    if (r) {
        release(r);
    } else if (f) {
        file_close(*f);
    }
    if (trace && message) trace_text(message);
    return nullptr;
}

bool open_file(MovieFile& f, const void* source, uint32_t flags) {
    if (flags & ZEMB_OPEN_HANDLE) {
        f.fd = static_cast<int>(reinterpret_cast<intptr_t>(source));
        const off_t at = f.fd >= 0 ? lseek(f.fd, 0, SEEK_CUR) : -1;
        if (at < 0) return false;
        f.start = static_cast<uint64_t>(at);
    } else {
        if (!source) return false;
        f.fd = open(static_cast<const char*>(source), O_RDONLY | O_CLOEXEC);
        if (f.fd < 0) return false;
        f.own_fd = true;
        posix_fadvise(f.fd, 0, 0, POSIX_FADV_SEQUENTIAL);
    }
    struct stat st;
    if (fstat(f.fd, &st) != 0 || S_ISDIR(st.st_mode)) {
        file_close(f);
        return false;
    }
    const auto size = static_cast<uint64_t>(st.st_size);
    f.available = size > f.start ? size - f.start : 0;
    return true;
}

// Header fields into the public record; false for anything that cannot be a
// movie this reader can decode.
bool take_header(ZembRecord& r, const uint8_t* h) {
    if (std::memcmp(h, "ZMB2", 4) != 0 && std::memcmp(h, "ZMB4", 4) != 0) return false;
    auto* words = reinterpret_cast<uint32_t*>(&r.pub);
    for (uint32_t i = 0; i < kHeaderWords; ++i) words[i] = get_u32(h + 4 * i);
    r.magic4 = h[3] == '4';
    const ZembMovie& m = r.pub;
    if (m.width == 0 || m.height == 0 || m.width % 4 || m.height % 4 || m.width > kMaxSide ||
        m.height > kMaxSide)
        return false;
    if (m.frames == 0) return false;
    r.table_frames = m.frames + (m.flags & ZEMB_RING_FRAME ? 1 : 0);
    return r.table_frames != 0;  // a ring frame after 0xFFFFFFFF frames wraps
}

// Frame sizes, types and offsets; null, or the failure message.
const char* read_tables(ZembRecord& r) {
    const uint32_t m = r.table_frames;
    if (!r.sizes.allocate(m) || !r.types.allocate(m) || !r.offsets.allocate(uint64_t{m} + 1))
        return kNoTables;
    if (file_read_at(r.file, kHeaderBytes, r.sizes.data(), 4ull * m) != 4ull * m ||
        file_read_at(r.file, kHeaderBytes + 4ull * m, r.types.data(), m) != m)
        return kNotZembra;
    auto* raw = reinterpret_cast<const uint8_t*>(r.sizes.data());
    uint64_t offset = r.first_frame;
    for (uint32_t k = 0; k < m; ++k) {
        r.sizes[k] = get_u32(raw + 4 * k) & ~3u;
        r.offsets[k] = offset;
        offset += r.sizes[k];
    }
    r.offsets[m] = offset;
    return nullptr;
}

// Tree storage: each value tree's branches (limited by its declared node
// storage), then the lookup tables.
bool allocate_trees(ZembRecord& r) {
    uint64_t total = 0;
    uint32_t limits[4];
    for (uint32_t i = 0; i < 4; ++i) {
        limits[i] = std::min(r.pub.node_sizes[i] / 4, kMaxTreeBranches);
        total += 2ull * limits[i] + (1u << kLutBits[i]);
    }
    if (!r.tree_storage.allocate(total)) return false;
    uint32_t* p = r.tree_storage.data();
    for (uint32_t i = 0; i < 4; ++i) {
        TreeView& t = r.trees[i].tree;
        t.nodes = {p, 2ull * limits[i]};
        p += 2ull * limits[i];
        t.lut = {p, 1u << kLutBits[i]};
        p += 1u << kLutBits[i];
        t.lut_bits = kLutBits[i];
        t.root = leaf_entry(0);
    }
    return true;
}

bool read_trees(ZembRecord& r, std::span<const uint8_t> chunk) {
    BitReader in(chunk);
    for (ValueTree& v : r.trees) {
        TreeView& t = v.tree;
        if (in.bit()) {
            if (!read_value_tree(in, t, static_cast<uint32_t>(t.nodes.size() / 2))) return false;
        } else {
            build_lut(t);  // absent: never used by valid frames, decodes 0
        }
    }
    return !in.overrun();
}

// Whole movie in memory when it is small next to the read-ahead size, else
// streaming buffers. Null, or the failure message ("" for a failure the trace
// does not name).
const char* choose_buffering(ZembRecord& r, uint32_t read_ahead) {
    const uint32_t m = r.table_frames;
    const uint64_t total = r.offsets[m] - r.first_frame;
    uint64_t largest = 0;
    for (uint32_t k = 0; k < m; ++k) largest = std::max<uint64_t>(largest, r.sizes[k]);
    const uint64_t k_bytes =
        std::max<uint64_t>(round_up(std::min<uint64_t>(read_ahead, kMaxReadAhead), kIoBlock), kMinReadAhead);
    const uint64_t in_file = r.file.available > r.first_frame ? r.file.available - r.first_frame : 0;
    if (total * 4 / 5 <= k_bytes) {
        if (!r.whole.allocate(total + kSpareBytes)) return kNoIoBuffer;
        r.whole_valid = file_read_at(r.file, r.first_frame, r.whole.data(), std::min(total, in_file));
        if (r.file.own_fd) file_close(r.file);
        return nullptr;
    }
    if (!r.file.read_ahead.allocate(k_bytes + kIoBlock)) return "";
    // A frame larger than what the file holds can never be read whole.
    if (!r.frame_buffer.allocate(std::min(largest, in_file) + kSpareBytes)) return kNoIoBuffer;
    // Nothing is buffered yet: the seek reads up to the next 4096-byte
    // boundary of the file, so that later reads start on one.
    r.file.ra_start = 0;
    r.file.ra_fill = r.file.ra_used = 0;
    r.file.position = 0;
    stream_seek(r.file, r.first_frame);
    return nullptr;
}

}  // namespace

FW_API ZembMovie* ZembOpen(const void* source, uint32_t flags, uint32_t read_ahead) FW_NOEXCEPT {
    const bool trace = trace_enabled();
    if (trace) {
        if (flags & ZEMB_OPEN_HANDLE) {
            trace_number("ZembOpen - file handle: ",
                         static_cast<uint64_t>(reinterpret_cast<intptr_t>(source)));
        } else {
            trace_line("ZembOpen - file: ", source ? static_cast<const char*>(source) : "");
        }
    }
    MovieFile file;
    if (!open_file(file, source, flags)) return fail(nullptr, nullptr, trace, kCannotOpen);
    void* block = utilmalloc(sizeof(ZembRecord));
    if (!block) return fail(nullptr, &file, trace, kNoRecord);
    std::memset(block, 0, sizeof(ZembRecord));
    auto* r = new (block) ZembRecord{};
    r->open_flags = flags;
    r->file.fd = file.fd;
    r->file.own_fd = file.own_fd;
    r->file.start = file.start;
    r->file.available = file.available;
    r->trace = trace;

    uint8_t header[kHeaderBytes];
    if (file_read_at(r->file, 0, header, kHeaderBytes) != kHeaderBytes || !take_header(*r, header))
        return fail(r, nullptr, trace, kNotZembra);
    const uint64_t m = r->table_frames;
    r->first_frame = kHeaderBytes + 5 * m + r->pub.tree_size;
    if (r->first_frame > r->file.available) return fail(r, nullptr, trace, kNotZembra);
    if (const char* message = read_tables(*r)) return fail(r, nullptr, trace, message);

    UtilArray<uint8_t> chunk;
    if (!chunk.allocate(round_up(r->pub.tree_size, 4) + kSpareBytes))
        return fail(r, nullptr, trace, kNoInput);
    if (file_read_at(r->file, kHeaderBytes + 5 * m, chunk.data(), r->pub.tree_size) != r->pub.tree_size)
        return fail(r, nullptr, trace, kNotZembra);
    if (!allocate_trees(*r)) return fail(r, nullptr, trace, nullptr);
    if (!read_trees(*r, chunk.span().first(r->pub.tree_size))) return fail(r, nullptr, trace, kNotZembra);
    chunk.reset();

    if (const char* message = choose_buffering(*r, read_ahead))
        return fail(r, nullptr, trace, *message ? message : nullptr);
    const uint32_t mode = r->pub.flags & ZEMB_PICTURE_MASK;
    if (mode == ZEMB_INTERLACED || mode == ZEMB_DOUBLED) r->pub.height *= 2;
    go_to_frame(*r, 0);
    if (trace) trace_number("ZembOpen returned: ", reinterpret_cast<uintptr_t>(r));
    return &r->pub;
}

FW_API uint32_t ZembClose(ZembMovie* movie) FW_NOEXCEPT {
    if (!movie) return 0;
    ZembRecord* r = record_of(movie);
    if (r->trace) trace_number("ZembClose: ", reinterpret_cast<uintptr_t>(r));
    release(r);
    return 0;
}
