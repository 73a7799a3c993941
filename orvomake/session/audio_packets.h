// Sound in encoder sessions: opening the tracks' audio encoders when the
// session opens, the audio packets of every track at the front of each frame
// packet, and releasing the encoders at close.
#pragma once

#include "orvomake/session/session.h"

namespace fw {

// Whether this build writes sound tracks. OrvoMake refuses tracks without it.
bool AudioTracksSupported();

// Fills a track's state from its descriptor and opens its audio encoder.
bool AudioTrackOpen(Session& session, TrackState& track, const OrvoMakeTrack& desc);

// Writes the audio packet of every track for the frame about to be stored,
// at the file's write position; called with the writer lock held. False when
// the file could not be written.
bool AudioWritePackets(Session& session);

// Releases a track's audio encoder.
void AudioTrackRelease(TrackState& track);

}  // namespace fw
