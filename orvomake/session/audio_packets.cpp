// Sound in encoder sessions: every track gets its audio encoder when the
// session opens and one audio packet at the front of every frame packet.
#include "orvomake/session/audio_packets.h"

#include <cstdio>
#include <span>

#include "orvomake/container/audio_packet_writer.h"
#include "orvomake/container/audio_timing.h"
#include "orvomake/container/audio_track_setup.h"
#include "orvomake/core/messages.h"

namespace fw {
namespace {

// Carries the session and track through the void context of AudioFill.
struct SessionFill {
    Session* session;
    TrackState* track;
};

// Forwards to the track's own fill callback with the session handle and user data; the area size
// is passed as 32 bits.
uint32_t session_fill(void* context, std::span<uint8_t> area) {
    auto& f = *static_cast<SessionFill*>(context);
    return f.track->desc.fill(handle_of(f.session), f.track->desc.user_data, area.data(),
                              static_cast<uint32_t>(area.size()));
}

}  // namespace

bool AudioTracksSupported() { return true; }

// A missing fill callback or an invalid rate is rejected before the descriptor is copied into the
// track.
bool AudioTrackOpen(Session& session, TrackState& track, const OrvoMakeTrack& desc) {
    if (!desc.fill || !AudioTrackRateValid(desc.rate)) {
        session_message(nullptr, session.callback, kMsgBadTrack);
        return false;
    }
    track.desc = desc;
    const AudioTrackParams p{desc.id, desc.rate, desc.bits, desc.channels, desc.quality};
    // kOutOfMemory, and any result not listed, leave the switch and fall through to the shared
    // out-of-memory message.
    switch (AudioTrackSetup(track, p, session.announced, session.rate_num, session.rate_den)) {
        case AudioTrackSetupResult::kOk:
            return true;
        case AudioTrackSetupResult::kBadTrack:
            session_message(nullptr, session.callback, kMsgBadTrack);
            return false;
        case AudioTrackSetupResult::kTooLong: {
            // snprintf truncates the formatted message to fit 160 bytes.
            char text[160];
            std::snprintf(text, sizeof text, kMsgSoundTooLong, session.rate_num, session.rate_den);
            session_message(nullptr, session.callback, text);
            return false;
        }
        case AudioTrackSetupResult::kOutOfMemory:
            break;
    }
    session_message(nullptr, session.callback, kMsgOutOfMemory);
    return false;
}

// Each track's target is derived from session.stored; the first failing track stops the loop, so
// later tracks get no packet for this frame.
bool AudioWritePackets(Session& session) {
    FileWriter& file = session_file(session);
    for (uint32_t t = 0; t < session.track_count; ++t) {
        TrackState& track = session.tracks[t];
        SessionFill context{&session, &track};
        const uint64_t target = AudioPacketTarget(track.bytes_per_second, track.three_quarters,
                                                  session.stored, session.rate_num, session.rate_den);
        if (!AudioWritePacket(file, track, target, AudioFill{session_fill, &context})) return false;
    }
    return true;
}

// The release itself is left to the encoder module.
void AudioTrackRelease(TrackState& track) { AudioTrackEncoderRelease(track); }

}  // namespace fw
