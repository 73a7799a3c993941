// Fuzzes the Y4M reader of the tools: whatever the bytes, opening, counting and
// reading frames end without reading outside the input or the frame buffer, the
// count agrees with the frames actually read, and every frame converts to
// pixels.
#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "kvtutil/input/y4m/y4m.h"
#include "kvtutil/input/y4m/y4m_pixels.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const int fd = memfd_create("y4m", MFD_CLOEXEC);
    if (fd < 0) return 0;
    if (size > 0 && ::write(fd, data, size) != static_cast<ssize_t>(size)) {
        ::close(fd);
        return 0;
    }
    using fw::tools::y4m::Reader;
    Reader reader;
    std::string error;
    if (reader.open("/proc/self/fd/" + std::to_string(fd), error)) {
        uint64_t count = 0;
        Reader::Result ending = Reader::Result::end;
        if (!reader.count_frames(count, ending, error)) std::abort();
        const uint64_t bytes = reader.header().frame_bytes();
        // A frame larger than the input can't be complete: skip instead of
        // allocating for it.
        std::vector<uint8_t> frame(bytes <= size ? bytes : 0);
        std::vector<uint32_t> pixels(frame.empty() ? 0 : reader.header().luma_bytes());
        const fw::tools::y4m::PixelConverter converter(reader.header());
        uint64_t read = 0;
        for (;;) {
            const Reader::Result r = reader.read_frame(frame);
            if (r != Reader::Result::frame) {
                if (r != ending) std::abort();
                break;
            }
            if (!frame.empty()) converter.convert(frame, pixels.data(), reader.header().width);
            if (++read > count) std::abort();
        }
        if (read != count) std::abort();
    }
    ::close(fd);
    return 0;
}
