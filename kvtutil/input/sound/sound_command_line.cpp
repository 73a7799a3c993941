// The sound switches of a command line.
#include "kvt_sound.h"
#include "kvt_strings.h"

namespace {

constexpr int32_t kDefaultRawRate = 11025;

template <typename T>
void store(T* dest, T value) {
    if (dest) *dest = value;
}

}  // namespace

FW_API void SFileCommandLine(char* line, uint32_t* rate, uint32_t* bits, uint32_t* channels, int32_t* start,
                             int32_t* end, uint32_t* track, uint32_t* raw_format,
                             uint64_t* skip) FW_NOEXCEPT {
    if (!line) return;
    store(rate, static_cast<uint32_t>(GetSwitchNum(line, 'R', 0)));
    store(bits, static_cast<uint32_t>(GetSwitchNum(line, 'B', 0)));
    store(channels, static_cast<uint32_t>(GetSwitchNum(line, 'C', 0)));
    store(start, GetSwitchNum(line, 'S', 0));
    store(end, GetSwitchNum(line, 'E', 0));
    store(track, static_cast<uint32_t>(GetSwitchNum(line, 'T', 0)));
    // /Y1../Y4: 8-bit mono, 8-bit stereo, 16-bit mono, 16-bit stereo
    // headerless PCM at /D Hz; the bits of the raw format word are
    // stereo (1) and 16-bit (2), so /Y - 1 supplies them directly.
    const int32_t layout = GetSwitchNum(line, 'Y', 0);
    const int32_t raw_rate = GetSwitchNum(line, 'D', kDefaultRawRate);
    const int32_t skip_bytes = GetSwitchNum(line, 'K', 0);
    const bool raw = layout >= 1 && layout <= 5;
    store(raw_format, raw ? static_cast<uint32_t>(layout) + static_cast<uint32_t>(raw_rate) * 8 - 1 : 0u);
    store(skip, raw && skip_bytes > 0 ? static_cast<uint64_t>(skip_bytes) : uint64_t{0});
}
