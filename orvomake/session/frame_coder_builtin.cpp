// The built-in batch coder of the session: the window rate control gives each
// frame its budget and the frame encoder codes it.
#include "orvomake/frame/frame_encoder.h"
#include "orvomake/rate/rate_control.h"
#include "orvomake/rate/rate_model.h"
#include "orvomake/session/frame_coder.h"

namespace fw {

void FrameCoderStart(Session& s) {
    RateModelStart(s.rate_models[kPlaneY], kRatePlaneLuma);
    RateModelStart(s.rate_models[kPlaneCr], kRatePlaneChroma);
    RateModelStart(s.rate_models[kPlaneCb], kRatePlaneChroma);
    RateModelStart(s.rate_models[kPlaneAlpha], kRatePlaneAlpha);
    s.balance = 0;
}

void FrameCoderCompressBatch(Session& s, bool final) {
    RateControlBatch(s.rate_view, s.frame_view, final, FrameEncode);
}

}  // namespace fw
