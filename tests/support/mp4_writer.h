// A small MP4 writer for the reader's tests: one H.264 video track made from
// x264's Annex B access units (parameter sets into avcC, the rest as
// length-prefixed samples), one chunk per sample, mdat before moov; with
// composition offsets and an edit list when given, and optionally a PCM
// sound track (one chunk per video frame, interleaved). Fragmented: an empty
// sample table and one moof + mdat per group of key frame and followers.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace fwtest {

struct Mp4Video {
    // "avc1" and "hvc1": Annex B access units, parameter sets moved into the
    // configuration record; "av01": temporal units (low-overhead OBUs) as
    // they are, with a configuration record without OBUs.
    char codec[5] = "avc1";
    uint32_t width = 0, height = 0;
    uint32_t timescale = 25, sample_duration = 1;
    std::vector<std::vector<uint8_t>> units;  // Annex B access units, decode order
    std::vector<bool> key;
    std::vector<uint32_t> composition;  // ctts offsets per sample; empty: none
    int64_t edit_media_time = -1;       // an edit list starting there; -1: none
    bool fragmented = false;
    // Other kinds ("raw ", "2vuy", "png ", ...): each unit is one sample as it
    // is, described with this depth and, when given, this colour table (red,
    // green, blue per entry).
    uint32_t depth = 24;
    std::vector<uint8_t> colour_table;
};

struct Mp4Sound {
    char format[5] = "sowt";
    uint32_t rate = 8000, channels = 2, bits = 16;
    uint32_t version = 0;  // 2: the QuickTime version 2 description (lpcm)
    uint32_t lpcm_flags = 0;
    std::vector<uint8_t> bytes;  // the samples as stored
    // Coded sound ("mp4a"): one packet per sample, each `packet_frames`
    // sample frames long, described by an esds with this object type (0x40
    // AAC, 0x6B MPEG-1 audio) and decoder-specific information; `bytes` is
    // then unused.
    std::vector<std::vector<uint8_t>> packets;
    uint32_t packet_frames = 1024;
    uint32_t object_type = 0x40;
    std::vector<uint8_t> config;
};

void write_mp4(const std::string& path, const Mp4Video& video, const Mp4Sound* sound = nullptr);

// Display order of x264 access units without B-pyramid: each sample's place.
std::vector<uint32_t> display_places(const std::vector<std::vector<uint8_t>>& units);

}  // namespace fwtest
