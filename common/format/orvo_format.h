// The Orvo container in one place: the header's words, the flags of
// the video flags word, the bits of a sound track's format word, where the
// tables, the index and the first packet lie, and the padded plane geometry
// that the encoder writes and the decoder reads.
//
// Everything here is a constant or a pure function: any thread may use it.
#pragma once

#include <cstdint>

namespace fw {

// ---- Header -------------------------------------------------------------------

inline constexpr uint32_t kOrvoMagic = 0x6956524Fu;      // "ORVi" read as a little-endian word
inline constexpr uint32_t kOrvoMagicMask = 0x00FFFFFFu;  // "ORV"; the fourth byte is the revision
inline constexpr uint8_t kOrvoFirstRevision = 'f';
inline constexpr uint8_t kOrvoLastRevision = 'i';  // what the encoder writes
inline constexpr uint32_t kOrvoHeaderWords = 11;
inline constexpr uint32_t kOrvoHeaderBytes = 4 * kOrvoHeaderWords;

// The header's little-endian words, in file order.
enum OrvoHeaderWord : int {
    kOrvoHdrMagic = 0,  // "ORV" and the revision letter
    kOrvoHdrSize,       // file size - 8
    kOrvoHdrFrames,     // frames stored
    kOrvoHdrLargest,    // largest frame packet
    kOrvoHdrCapacity,   // frames announced: the index holds capacity + 1 entries
    kOrvoHdrWidth,
    kOrvoHdrHeight,
    kOrvoHdrRateNum,
    kOrvoHdrRateDen,
    kOrvoHdrFlags,   // video flags word
    kOrvoHdrTracks,  // sound tracks
};

// Whether a magic word names an Orvo file of a revision this code reads.
constexpr bool OrvoMagicAccepted(uint32_t magic) {
    const uint32_t revision = magic >> 24;
    return (magic & kOrvoMagicMask) == (kOrvoMagic & kOrvoMagicMask) && revision >= kOrvoFirstRevision &&
           revision <= kOrvoLastRevision;
}

// ---- Video flags word -------------------------------------------------------------

inline constexpr uint32_t kOrvoFlagGrayscale = 0x00020000u;  // no chroma planes
inline constexpr uint32_t kOrvoFlagAlpha = 0x00100000u;      // an alpha plane
inline constexpr uint32_t kOrvoScalingShift = 28;            // playback scaling code in bits 28..30
inline constexpr uint32_t kOrvoScalingMask = 0x70000000u;

// ---- Frame index -------------------------------------------------------------------

inline constexpr uint32_t kOrvoKeyBit = 1;  // index entry bit marking a key frame

// ---- Sound track format word ------------------------------------------------------

inline constexpr uint32_t kOrvoTrackRateMask = 0x0000FFFFu;  // samples per second
inline constexpr uint32_t kOrvoTrackDct = 0x10000000u;       // DCT variant
inline constexpr uint32_t kOrvoTrackStereo = 0x20000000u;
inline constexpr uint32_t kOrvoTrack16Bit = 0x40000000u;
inline constexpr uint32_t kOrvoTrackRdft = 0x80000000u;  // RDFT variant (wins over DCT)

// One track's entries of the three track tables (after the header: every
// track's maximum decoded size, then every format word, then every identifier).
struct OrvoTrackTables {
    uint32_t max_decoded = 0;  // largest decoded byte count of one packet
    uint32_t format = 0;       // rate | flags (kOrvoTrack*)
    uint32_t id = 0;           // caller's identifier
};

// ---- Layout ---------------------------------------------------------------------------

// Offset of the frame index and of the first frame packet (after the header
// and the three track tables of 4 bytes per track each).
constexpr uint64_t OrvoIndexOffset(uint32_t track_count) { return kOrvoHeaderBytes + 12ull * track_count; }
constexpr uint64_t OrvoFirstPacketOffset(uint32_t track_count, uint32_t capacity) {
    return OrvoIndexOffset(track_count) + 4ull * (uint64_t{capacity} + 1);
}

// ---- Planes ----------------------------------------------------------------------------

// Largest picture side a reader accepts (its plane allocation stays bounded
// whatever a header claims).
inline constexpr uint32_t kOrvoMaxPictureSide = 16384;

enum OrvoPlane : int { kOrvoPlaneY = 0, kOrvoPlaneCr = 1, kOrvoPlaneCb = 2, kOrvoPlaneAlpha = 3 };

// Samples of a chroma plane along a side of `picture` samples (2 x 2 subsampling).
constexpr uint64_t OrvoChromaSize(uint64_t picture) { return (picture + 1) / 2; }
// A plane side padded to whole 8 x 8 blocks.
constexpr uint64_t OrvoPadded(uint64_t samples) { return (samples + 7) & ~uint64_t{7}; }

// The coded (padded) size of every plane of a width x height picture: Y and
// alpha padded to multiples of 8, Cr and Cb of ((width + 1) / 2) x ((height
// + 1) / 2) padded likewise.
struct OrvoPlaneGeometry {
    uint64_t luma_width = 0, luma_height = 0;
    uint64_t chroma_width = 0, chroma_height = 0;

    constexpr uint64_t width(int plane) const {
        return plane == kOrvoPlaneCr || plane == kOrvoPlaneCb ? chroma_width : luma_width;
    }
    constexpr uint64_t height(int plane) const {
        return plane == kOrvoPlaneCr || plane == kOrvoPlaneCb ? chroma_height : luma_height;
    }
};

constexpr OrvoPlaneGeometry OrvoPlaneGeometryOf(uint32_t width, uint32_t height) {
    return {OrvoPadded(width), OrvoPadded(height), OrvoPadded(OrvoChromaSize(width)),
            OrvoPadded(OrvoChromaSize(height))};
}

}  // namespace fw
