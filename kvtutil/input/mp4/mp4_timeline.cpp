// Mapping frames at a constant rate onto the samples of a video track.
#include <algorithm>
#include <numeric>

#include "mp4_pictures.h"

namespace fw::mp4 {

namespace {

// Times stay far from overflowing however the tables add up.
constexpr int64_t kMaxTime = int64_t{1} << 60;

// The presented window from the edit list: its first edit that shows media
// (leading empty edits only delay the start and are not shown as frames).
// Without one, everything from the first presented sample on.
void presented_window(const Track& t, uint32_t movie_timescale, const Timeline& tl, int64_t& start,
                      uint64_t& length) {
    const int64_t first = tl.times.front();
    uint64_t total = 0;
    for (const Sample& s : t.samples) total += s.duration;
    start = first, length = total;
    for (const Edit& e : t.edits) {
        if (e.media_time < 0) continue;
        start = std::min<int64_t>(e.media_time, kMaxTime);
        length = 0;
        if (e.duration && movie_timescale) {
            const unsigned __int128 media =
                static_cast<unsigned __int128>(e.duration) * t.timescale / movie_timescale;
            length = media > kMaxTime ? kMaxTime : static_cast<uint64_t>(media);
        }
        break;
    }
    if (length == 0) {
        // An edit of no duration (usual in fragmented files) runs to the end.
        const Sample& last = t.samples[tl.by_time.back()];
        const int64_t end = last.pts() + last.duration;
        length = end > start ? static_cast<uint64_t>(end - start) : 0;
    }
}

}  // namespace

bool make_timeline(const Track& t, uint32_t movie_timescale, Timeline& tl) {
    const size_t n = t.samples.size();
    if (n == 0 || n > UINT32_MAX || t.timescale == 0) return false;
    tl.by_time.resize(n);
    std::iota(tl.by_time.begin(), tl.by_time.end(), 0u);
    std::stable_sort(tl.by_time.begin(), tl.by_time.end(),
                     [&](uint32_t a, uint32_t b) { return t.samples[a].pts() < t.samples[b].pts(); });
    tl.rank.resize(n);
    tl.times.resize(n);
    for (uint32_t place = 0; place < n; ++place) {
        tl.rank[tl.by_time[place]] = place;
        tl.times[place] = t.samples[tl.by_time[place]].pts();
    }
    presented_window(t, movie_timescale, tl, tl.start, tl.length);
    tl.length = std::min<uint64_t>(tl.length, kMaxTime);
    if (tl.length == 0) return false;
    // Frames: the samples presented in the window.
    const auto first = std::lower_bound(tl.times.begin(), tl.times.end(), tl.start);
    const int64_t end = tl.start + static_cast<int64_t>(std::min<uint64_t>(tl.length, kMaxTime));
    const auto last = std::lower_bound(tl.times.begin(), tl.times.end(), end);
    tl.frames = static_cast<uint32_t>(std::max<ptrdiff_t>(last - first, 1));
    // Frames per second of media time, reduced to fit.
    uint64_t num = uint64_t{t.timescale} * tl.frames, den = tl.length;
    const uint64_t g = std::gcd(num, den);
    num /= g, den /= g;
    while (num > UINT32_MAX || den > UINT32_MAX) num >>= 1, den >>= 1;
    tl.rate_num = static_cast<uint32_t>(std::max<uint64_t>(num, 1));
    tl.rate_den = static_cast<uint32_t>(std::max<uint64_t>(den, 1));
    return true;
}

uint32_t Timeline::place_at(uint32_t frame) const {
    const int64_t target = start + static_cast<int64_t>(static_cast<unsigned __int128>(frame) * length /
                                                        std::max<uint32_t>(frames, 1));
    // The last sample presented at or before the target, and never one before
    // the window.
    auto it = std::upper_bound(times.begin(), times.end(), target);
    if (it != times.begin()) --it;
    const auto first = std::lower_bound(times.begin(), times.end(), start);
    if (it < first && first != times.end()) it = first;
    return static_cast<uint32_t>(it - times.begin());
}

}  // namespace fw::mp4
