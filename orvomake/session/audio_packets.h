// Sound in encoder sessions: opening the tracks' audio encoders when the
// session opens, the audio packets of every track at the front of each frame
// packet, and releasing the encoders at close.
#pragma once

#include "orvomake/session/session.h"

namespace fw {

// Whether this build writes sound tracks. OrvoMake refuses tracks without it.
[[nodiscard]] bool AudioTracksSupported();

// Fills a track's state from its descriptor (table.format and table.id
// included, which the file's creation writes) and opens its audio encoder.
// Called by OrvoMake for each track, before the header is written; reports its
// own failures through session.callback (kind 2) and returns false.
[[nodiscard]] bool AudioTrackOpen(Session& session, TrackState& track, const OrvoMakeTrack& desc);

// Writes the audio packet of every track for the frame about to be stored
// (frame number session.stored), at the file's write position
// (session_file(session)); called by session_write_packet with the writer lock
// held, before the planes. Raises track.table.max_decoded as packets grow; the
// next header update writes the tables. False when the file could not be
// written.
[[nodiscard]] bool AudioWritePackets(Session& session);

// Releases a track's audio encoder.
void AudioTrackRelease(TrackState& track);

}  // namespace fw
