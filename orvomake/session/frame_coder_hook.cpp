// Which batch coder the session calls.
#include "orvomake/session/frame_coder.h"

namespace fw {
namespace {

BatchCoder g_coder = nullptr;  // null: the built-in coder

}  // namespace

BatchCoder SetBatchCoder(BatchCoder coder) {
    const BatchCoder previous = CurrentBatchCoder();
    g_coder = coder;
    return previous;
}

BatchCoder CurrentBatchCoder() { return g_coder ? g_coder : FrameCoderCompressBatch; }

}  // namespace fw
