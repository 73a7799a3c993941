// Derived block parameters and band starts of a transform audio track.
#include "common/audio/audio_layout.h"

namespace fw {

uint32_t audio_frame_length(uint32_t rate) {
    if (rate >= 44100) return 2048;
    if (rate < 22050) return 512;
    return 1024;
}

bool audio_layout(uint32_t rate, uint32_t channels, bool dct, BandStart start, AudioLayout& layout) {
    if (channels < 1 || channels > 2 || rate > kAudioMaxRate) return false;
    AudioLayout l;
    l.rate = rate;
    l.channels = channels;
    l.dct = dct;
    l.frame_length = audio_frame_length(rate);
    l.n = dct ? l.frame_length : l.frame_length * channels;
    l.transforms = dct ? channels : 1;
    l.block_bytes = 2 * l.frame_length * channels;
    l.overlap_bytes = l.block_bytes / 16;
    l.effective_rate = dct ? rate : rate * channels;
    l.half_rate = (l.effective_rate + 1) / 2;

    uint32_t nb = 0;
    while (nb < kAudioCritCount && kAudioCritFreq[nb] < l.half_rate) ++nb;
    l.band_count = nb;
    const uint32_t half_n = l.n / 2;
    for (uint32_t i = 0; i < nb; ++i) {
        // half_rate > 0 here: a band exists only when some edge lies below it.
        uint32_t b = kAudioCritFreq[i] * half_n / l.half_rate;
        if (start == BandStart::kDecoder && b < 1) b = 1;
        l.bands[i] = b;
    }
    l.bands[nb] = half_n;
    layout = l;
    return true;
}

}  // namespace fw
