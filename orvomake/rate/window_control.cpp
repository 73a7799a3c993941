// Window rate control arithmetic. Products that can exceed 64 bits with large
// pictures or long windows are formed in 128 bits.
#include "orvomake/rate/window_control.h"

#include <algorithm>

namespace fw {
namespace {

using u128 = unsigned __int128;

// Example: 640 x 480 = 307200, giving 4800 + 1200 = 6000.
uint64_t blocks_and_areas(uint32_t width, uint32_t height) {
    const uint64_t area = uint64_t{width} * height;
    return area / 64 + area / 256;
}

}  // namespace

// A zero rate numerator reserves nothing. Example: 3 frames at 25/1 with 16000 bytes per second
// decode to 3 x 16000 / 25 = 1920 bytes; a track that compressed 1 of every 4 delivered bytes adds
// 480.
uint64_t AudioReservation(std::span<const TrackState> tracks, uint32_t frames_left, uint32_t rate_num,
                          uint32_t rate_den) {
    if (rate_num == 0) return 0;
    u128 total = 0;
    for (const TrackState& t : tracks) {
        u128 decoded = u128{frames_left} * t.bytes_per_second * rate_den / rate_num;
        decoded = std::min<u128>(decoded, t.remaining);
        // A track that has delivered nothing adds nothing, since it has no ratio yet.
        if (t.delivered_bytes == 0) continue;
        total += decoded * t.compressed_bytes / t.delivered_bytes;
    }
    return static_cast<uint64_t>(std::min<u128>(total, UINT64_MAX));
}

uint64_t FrameAllotment(int64_t window_budget, uint64_t audio, uint64_t complexity, uint64_t complexity_sum,
                        uint32_t frames_left) {
    // Example: a budget of 10000, audio 1000 and complexity 30 out of 90 give 9000 x 30 / 90 =
    // 3000.
    if (window_budget < 0 || static_cast<uint64_t>(window_budget) < audio) return 0;
    const uint64_t left = static_cast<uint64_t>(window_budget) - audio;
    // Zero frames left with zero complexity hands over everything left.
    if (complexity_sum == 0) return frames_left == 0 ? left : left / frames_left;
    return static_cast<uint64_t>(u128{left} * complexity / complexity_sum);
}

// Costs are in 1/256 bit, so >> 11 turns twice the bits into bytes; negative costs count as 0.
// Example: luma cost 435 over 6000 blocks and areas gives 2 x 2610000 >> 11 = 2548.
uint64_t BlockTypeFloor(const PlaneRateModel models[4], const PlaneGeometry& g) {
    const uint64_t n_y = blocks_and_areas(g.luma_width, g.luma_height);
    const uint64_t n_c = blocks_and_areas(g.chroma_width, g.chroma_height);
    auto cost = [&](int plane) {
        return static_cast<uint64_t>(std::max(models[plane].cost[kRateBlockType], 0));
    };
    uint64_t bits = cost(0) * n_y;
    if (g.alpha) bits += cost(3) * n_y;
    if (g.chroma) bits += (cost(1) + cost(2)) * n_c;
    return (2 * bits) >> 11;
}

// The maximum is applied last, so it wins even over the block type floor.
uint64_t FrameBudget(uint64_t allotment, uint32_t target, uint32_t maximum, uint64_t block_floor) {
    uint64_t budget = std::max<uint64_t>(allotment, target / 10);
    budget = std::max(budget, block_floor);
    return std::min<uint64_t>(budget, maximum);
}

int64_t ClampBalance(int64_t balance, uint64_t target_sum) {
    // The limit is capped at INT64_MAX so that negating it cannot overflow.
    const int64_t limit = static_cast<int64_t>(std::min<uint64_t>(target_sum, INT64_MAX));
    return std::clamp(balance, -limit, limit);
}

}  // namespace fw
