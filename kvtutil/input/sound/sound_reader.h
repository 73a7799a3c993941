// The private side of a sound source: one reader per input kind delivers the
// input's PCM bytes as stored; the source selects a part of them and converts
// them to the caller's format. A container's sound plugs in by adding one
// probe to the table in sound_probes.cpp.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>

#include "kvt_sound.h"

namespace fw::sound {

// Sample layout of PCM bytes: 8-bit samples unsigned, 16-bit signed
// little-endian, channels interleaved.
struct PcmLayout {
    uint32_t rate = 0;
    uint32_t bits = 0;      // 8 or 16
    uint32_t channels = 0;  // 1 or 2
    uint32_t frame_bytes() const { return bits / 8 * channels; }
};

// Rates outside this range are refused: they bound every product of a rate
// and a sample count below 2^64.
constexpr uint32_t kMaxRate = 1'000'000;
bool valid_layout(const PcmLayout& l);

// The input's PCM bytes in the order they play.
class SoundReader {
public:
    virtual ~SoundReader() = default;
    // Reads up to dest.size() bytes (a whole number of sample frames) and
    // returns how many; 0 at the end of the input or after a failure.
    virtual uint32_t read(std::span<uint8_t> dest) = 0;
    // Back to the input's first byte; false when that failed.
    virtual bool rewind() = 0;
    // Moves `bytes` (whole sample frames) on from the current position. The
    // default reads and discards.
    virtual bool skip(uint64_t bytes);
    // Why reading stopped early; empty while all is well.
    const std::string& failure() const { return failure_; }

protected:
    std::string failure_;
};

// What an opened reader tells the source.
struct SoundFacts {
    PcmLayout layout;
    uint64_t bytes = 0;         // input bytes of the whole sound
    uint64_t frame_period = 0;  // video frame period in 1/100000 s; 0: none
    uint32_t kind = 0;          // SOUND_SOURCE_*
    std::string type_name;
};

// One open attempt. A probe that does not recognise the file returns
// not_mine; one that recognises it but cannot deliver sound returns refused
// with the message for the user (the fixed text first) in `refusal`.
enum class ProbeResult { not_mine, opened, refused };

struct SoundRequest {
    std::string name;  // the candidate name
    uint32_t track = 0;
    PcmLayout output;  // as asked for (0 = keep the input's)
};

struct SoundProbeOutcome {
    std::unique_ptr<SoundReader> reader;
    SoundFacts facts;
    std::string refusal;
};

using SoundProbe = ProbeResult (*)(const SoundRequest&, SoundProbeOutcome&);

// The probes tried in order on a name that is not a list and no raw file.
std::span<const SoundProbe> sound_probes();

ProbeResult probe_wave(const SoundRequest&, SoundProbeOutcome&);
ProbeResult probe_zembra_sound(const SoundRequest&, SoundProbeOutcome&);
ProbeResult probe_orvo_sound(const SoundRequest&, SoundProbeOutcome&);
ProbeResult probe_program_sound(const SoundRequest&, SoundProbeOutcome&);
ProbeResult probe_avi_sound(const SoundRequest&, SoundProbeOutcome&);
ProbeResult probe_quicktime_sound(const SoundRequest&, SoundProbeOutcome&);

// Headerless PCM from byte `skip` of the file on.
ProbeResult open_raw(const std::string& name, const PcmLayout& layout, uint64_t skip, SoundProbeOutcome&);

// The sound track of a movie that starts `offset` bytes into the open file
// `fd` (the reader takes the descriptor over). Shared by the plain and the
// program-file probes.
ProbeResult open_zembra_at(int fd, const SoundRequest&, SoundProbeOutcome&);
ProbeResult open_orvo_at(int fd, uint64_t offset, const SoundRequest&, SoundProbeOutcome&);

// Samples of one input frame as 16-bit values: 8-bit input (byte - 128) *
// 256; mono gives left = right.
struct StereoSample {
    int32_t left = 0, right = 0;
};

}  // namespace fw::sound
