// The FILL batch coder: every frame is coded with FILL blocks only (one mean
// sample per 8 x 8 block), ignoring the byte budgets. The files it makes are
// valid and decodable; it serves as the built-in coder until the
// rate-controlled one takes its place, and as a quick, simple coder for tests.
#include "orvomake/core/messages.h"
#include "orvomake/session/fill_plane.h"
#include "orvomake/session/frame_coder.h"

namespace fw {
namespace {

const char* const kEncodingText[4] = {"Encoding Y plane", "Encoding Cr plane", "Encoding Cb plane",
                                      "Encoding alpha plane"};

// Codes window slot `slot`; false when the frame fails.
bool code_frame(Session& s, uint32_t slot) {
    if (!session_begin_packet(s, slot)) return false;
    if (!session_progress(s, static_cast<int32_t>(s.stored), kProgressCompressing)) return false;
    const bool coded[4] = {true, !session_grayscale(s), !session_grayscale(s), session_alpha(s)};
    const int next = 1 - s.recon_index;
    uint32_t bytes[4] = {};
    uint64_t total_error = 0;
    for (int p : {kPlaneY, kPlaneCr, kPlaneCb, kPlaneAlpha}) {
        if (!coded[p]) continue;
        if (!session_progress(s, -1, kEncodingText[p])) return false;
        const bool chroma = p == kPlaneCr || p == kPlaneCb;
        const uint32_t w = chroma ? s.chroma_width : s.luma_width;
        const uint32_t h = chroma ? s.chroma_height : s.luma_height;
        uint64_t error = 0;
        bytes[p] = FillPlaneEncode(s.source[p][slot], w, h, {s.output[p], s.output_bytes[p]},
                                   s.recon[next][p], error);
        if (bytes[p] == 0) return false;
        total_error += error;
    }
    s.recon_index = next;
    s.frame_error[s.stored] = total_error;
    return session_write_packet(s, bytes);
}

}  // namespace

void FillCoderCompressBatch(Session& s, bool final) {
    const uint32_t count = final ? s.buffered : 1;
    for (uint32_t h = 0; h < count; ++h) {
        if (!code_frame(s, h)) {
            const bool aborted = session_cancel(s) == ORVOMAKE_ABORT;
            session_set_failed(s, aborted ? SessionFailure::kAborted : SessionFailure::kFrame);
            return;
        }
        if (session_cancel(s) != ORVOMAKE_RUNNING) return;
    }
}

}  // namespace fw
