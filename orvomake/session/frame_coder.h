// The call the session makes to compress frames of its look-ahead window.
//
// FrameCoderCompressBatch(session, final) compresses the oldest buffered frame
// (window slot 0) or, with `final`, every buffered frame in window order. The
// window is session.buffered frames long; slot h holds the source planes
// session.source[plane][h], the target and maximum sizes session.target[h] and
// session.maximum[h], and the key flag session.key[h]. The planes of the frame
// compressed before are session.previous[plane]; the current reconstruction
// (the reference for the next frame) is session.recon[session.recon_index].
//
// For each frame it compresses, in order, the coder:
//   1. calls session_begin_packet(session, h),
//   2. reports progress with session_progress(session, session.stored,
//      "Compressing") and, for each phase, session_progress(session, -1, text);
//      when session_progress returns false (abort) the frame fails,
//   3. codes the planes into session.output[plane] (at most session.output_bytes[plane]
//      bytes each, a multiple of 4) and stores the frame's reconstruction error
//      in session.frame_error[session.stored],
//   4. calls session_write_packet(session, plane_bytes), which writes the audio
//      packets and the planes and counts the frame as stored.
// It stops after the frame in progress when session.cancel becomes non-zero.
// On any failure it sets the error flag (session_set_failed) and stops at once.
// It does not move the window: the session does that afterwards, by the
// number of frames that were stored. It keeps the byte balance in
// session.balance and the plane rate models in session.rate_models.
#pragma once

#include "orvomake/session/session.h"

namespace fw {

// Gives the plane rate models and the byte balance their start values (when
// the session opens).
void FrameCoderStart(Session& session);

// Compresses a batch as described above.
void FrameCoderCompressBatch(Session& session, bool final);

// A simple coder following the same rules: every block of every frame a FILL
// of its mean sample, whatever the budgets.
void FillCoderCompressBatch(Session& session, bool final);

// Replaces the batch coder that sessions opened from now on call (null
// restores the built-in one); returns the previous one. Each session takes the
// coder once, when it opens. For tests that drive the session with a stand-in.
using BatchCoder = void (*)(Session& session, bool final);
BatchCoder SetBatchCoder(BatchCoder coder);
BatchCoder CurrentBatchCoder();

}  // namespace fw
