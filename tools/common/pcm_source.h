// A source of PCM sound for the tools: 16-bit samples, channels interleaved,
// read in sample frames from a selection that can be restarted.
#pragma once

#include <cstdint>

namespace fw::tools {

struct PcmFormat {
    uint32_t rate = 0;
    uint32_t channels = 0;  // 1 or 2
    uint32_t bits = 0;      // as stored (8 or 16); samples are always read as 16-bit
};

class PcmSource {
public:
    virtual ~PcmSource() = default;
    virtual PcmFormat pcm_format() const = 0;
    // Sample frames in the selection (what read() delivers at most).
    virtual uint64_t frames() const = 0;
    // Reads up to `count` sample frames; fewer only at the end of the
    // selection or after a read error.
    virtual uint32_t read(int16_t* out, uint32_t count) = 0;
    // Back to the start of the selection.
    virtual void rewind() = 0;
    virtual bool failed() const = 0;
};

}  // namespace fw::tools
