// The built-in batch coder of the session. Until the rate-controlled coder
// lands, batches are compressed by the FILL coder and the rate models keep
// their cleared state.
#include "orvomake/session/frame_coder.h"

namespace fw {

void FrameCoderStart(Session& s) {
    for (PlaneRateModel& m : s.rate_models) m = PlaneRateModel{};
    s.balance = 0;
}

void FrameCoderCompressBatch(Session& s, bool final) { FillCoderCompressBatch(s, final); }

}  // namespace fw
