// Small Orvo movies for the player's tests, made with the encoder: every frame
// a picture that tells it apart (a colour per frame and a moving bar), and
// optionally a sound track of the test chord.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "orvomake.h"
#include "tests/session/sound_test_support.h"

namespace fwtest {

struct PlayerMovie {
    uint32_t width = 64, height = 48, frames = 24;
    uint32_t rate_num = 24, rate_den = 1;
    bool sound = true;
    uint32_t sound_rate = 22050, channels = 1;
    uint32_t key_interval = 0;
    bool alpha = false;  // an alpha plane: a ramp across the picture
};

// Pixels (blue, green, red, alpha) of frame `f`.
inline std::vector<uint32_t> player_picture(const PlayerMovie& m, uint32_t f) {
    std::vector<uint32_t> px(size_t{m.width} * m.height);
    const uint32_t r = (f * 53) & 255, g = (f * 97 + 60) & 255, b = (f * 29 + 120) & 255;
    const uint32_t bar = f * 3 % m.width;
    for (uint32_t y = 0; y < m.height; ++y) {
        for (uint32_t x = 0; x < m.width; ++x) {
            const bool on_bar = x >= bar && x < bar + 8;
            const uint32_t a = m.alpha ? (x * 255 / m.width) << 24 : 0xFF000000u;
            px[size_t{y} * m.width + x] = on_bar ? (a | 0xFFFFFFu) : (a | r << 16 | g << 8 | b);
        }
    }
    return px;
}

inline uint32_t player_movie_fill(OrvoMakeSession*, void* user, void* buffer, uint32_t bytes) {
    return static_cast<ChordSource*>(user)->fill(buffer, bytes);
}

// Writes the movie to `path`; false when the encoder failed.
inline bool write_player_movie(const std::string& path, const PlayerMovie& m) {
    ChordSource chord;
    chord.rate = m.sound_rate;
    chord.channels = m.channels;
    const OrvoMakeTrack track{1, m.sound_rate, 16, m.channels, 4, &chord, player_movie_fill};
    OrvoMakeSession* s = OrvoMake(path.c_str(), static_cast<int32_t>(m.width * 4), m.width, m.height,
                                  m.frames, m.key_interval, m.alpha ? 1000 : 0, m.rate_num, m.rate_den,
                                  m.sound ? 1 : 0, m.sound ? &track : nullptr, 4, nullptr);
    if (!s) return false;
    const uint32_t budget = m.width * m.height;  // about 8 bits a pixel: clean pictures
    for (uint32_t f = 0; f < m.frames; ++f) {
        const std::vector<uint32_t> px = player_picture(m, f);
        OrvoMakePutVideo(s, budget, budget * 2, 0, px.data());
    }
    return OrvoMakeClose(s, 0) != 0;
}

}  // namespace fwtest
