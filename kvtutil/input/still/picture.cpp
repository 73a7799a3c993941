// Helpers every still codec shares: size limits, allocation, whole-file reads
// and the reduction of a picture of few colours to palette indices.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <new>
#include <unordered_map>

#include "still_codec.h"

namespace fw::still {

// The sides are 64-bit so their product cannot overflow. A zero side is rejected.
bool size_allowed(uint64_t width, uint64_t height) {
    return width >= 1 && height >= 1 && width <= IMAGEKIT_MAX_SIDE && height <= IMAGEKIT_MAX_SIDE &&
           width * height <= IMAGEKIT_MAX_PIXELS;
}

bool allocate(Picture& p) {
    try {
        // The size is width × height × bytes per pixel, zero-filled. For example, 100 × 50 at 24
        // bits is 15000 bytes.
        p.pixels.assign(size_t{p.width} * p.height * (p.bits / 8), 0);
    } catch (const std::bad_alloc&) {
        return false;
    }
    return true;
}

// With `head` 0 the whole file is read, up to kMaxFileBytes; otherwise at most `head` bytes are
// read, with no file size limit. A file that is not regular, or a read that errors or ends early,
// gives IMAGEKIT_NO_FILE.
Status read_file(const char* name, std::vector<uint8_t>& bytes, size_t head) {
    const int fd = ::open(name, O_RDONLY | O_CLOEXEC);
    if (fd < 0) return IMAGEKIT_NO_FILE;
    struct stat st {};
    Status status = IMAGEKIT_OK;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        status = IMAGEKIT_NO_FILE;
    } else if (head == 0 && static_cast<uint64_t>(st.st_size) > kMaxFileBytes) {
        status = IMAGEKIT_TOO_LARGE;
    } else {
        const uint64_t size = static_cast<uint64_t>(st.st_size);
        try {
            // A file shorter than `head` gives only as many bytes as it holds.
            bytes.resize(static_cast<size_t>(head ? std::min<uint64_t>(size, head) : size));
        } catch (const std::bad_alloc&) {
            status = IMAGEKIT_NO_MEMORY;
        }
        size_t done = 0;
        while (status == IMAGEKIT_OK && done < bytes.size()) {
            const ssize_t n = ::read(fd, bytes.data() + done, bytes.size() - done);
            if (n <= 0) {
                status = IMAGEKIT_NO_FILE;
                break;
            }
            done += static_cast<size_t>(n);
        }
    }
    ::close(fd);
    return status;
}

// Succeeds only with at most 256 distinct colours, numbered in the order they are first seen. The
// key is the first three bytes of a pixel, in blue-green-red order, and the palette is stored as
// red-green-blue.
bool to_indexed(Picture& p) {
    if (p.bits == 8) return true;
    const size_t step = p.bits / 8;
    std::unordered_map<uint32_t, uint8_t> index;
    std::vector<uint8_t> out(size_t{p.width} * p.height);
    std::array<uint8_t, 768> palette{};
    for (size_t i = 0, n = out.size(); i < n; ++i) {
        const uint8_t* px = &p.pixels[i * step];
        const uint32_t key = px[0] | (px[1] << 8) | (px[2] << 16);
        auto [it, added] = index.try_emplace(key, static_cast<uint8_t>(index.size()));
        if (added) {
            // At the 257th colour it gives up; since the output and palette are local, `p` is
            // unchanged.
            if (index.size() > 256) return false;
            palette[it->second * 3] = px[2];
            palette[it->second * 3 + 1] = px[1];
            palette[it->second * 3 + 2] = px[0];
        }
        out[i] = it->second;
    }
    // The picture is replaced only after every pixel has been mapped.
    p.pixels = std::move(out);
    p.palette = palette;
    p.colours = static_cast<uint32_t>(index.size());
    p.bits = 8;
    return true;
}

}  // namespace fw::still
