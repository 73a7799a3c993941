// Sessions without sound: tracks are refused when the session opens, so no
// frame packet carries audio packets.
#include "orvomake/session/audio_packets.h"

namespace fw {

bool AudioTracksSupported() { return false; }

bool AudioTrackOpen(Session&, TrackState&, const OrvoMakeTrack&) { return false; }

bool AudioWritePackets(Session& session) { return session.track_count == 0; }

void AudioTrackRelease(TrackState& track) { track.encoder = nullptr; }

}  // namespace fw
