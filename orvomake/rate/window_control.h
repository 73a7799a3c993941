// The arithmetic of the window rate control: what the audio of the window will
// take, each frame's share of the budget, the floors and the cap of a frame's
// budget, and the limit on the carried byte balance.
#pragma once

#include <cstdint>
#include <span>

#include "orvomake/core/plane_rate_model.h"
#include "orvomake/core/track_state.h"

namespace fw {

// Compressed bytes the sound tracks are expected to need for `frames_left`
// frames: per track the decoded bytes of that many frames (no more than the
// track still has to deliver), scaled by its running ratio of compressed to
// delivered bytes.
uint64_t AudioReservation(std::span<const TrackState> tracks, uint32_t frames_left, uint32_t rate_num,
                          uint32_t rate_den);

// The frame's share of what the window has left after the audio: in
// proportion to its complexity, or equal shares over `frames_left` when the
// window's complexity sum is 0; nothing when the audio takes it all.
uint64_t FrameAllotment(int64_t window_budget, uint64_t audio, uint64_t complexity, uint64_t complexity_sum,
                        uint32_t frames_left);

// Padded plane sizes and which planes are coded, for the smallest budget
// that lets every block and area send its block type twice over.
struct PlaneGeometry {
    uint32_t luma_width = 0, luma_height = 0;
    uint32_t chroma_width = 0, chroma_height = 0;
    bool chroma = true;  // Cr and Cb coded
    bool alpha = false;  // alpha coded
};

// (2 x (c_Y n_Y + c_alpha n_Y + (c_Cr + c_Cb) n_C)) >> 11 bytes, with c the
// planes' block type costs and n about the number of 8 x 8 blocks plus 16 x 16
// areas of a plane.
uint64_t BlockTypeFloor(const PlaneRateModel models[4], const PlaneGeometry& g);

// Applies, in this order: at least target / 10, at least the block type
// floor, at most the maximum.
uint64_t FrameBudget(uint64_t allotment, uint32_t target, uint32_t maximum, uint64_t block_floor);

// The carried balance after a batch, kept within [-target_sum, target_sum].
int64_t ClampBalance(int64_t balance, uint64_t target_sum);

}  // namespace fw
