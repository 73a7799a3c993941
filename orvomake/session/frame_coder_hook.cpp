// Which batch coder the session calls.
#include <atomic>

#include "orvomake/session/frame_coder.h"

namespace fw {
namespace {

// A test hook, read once by every session when it opens; null: the built-in
// coder.
std::atomic<BatchCoder> g_coder{nullptr};

}  // namespace

BatchCoder SetBatchCoder(BatchCoder coder) {
    const BatchCoder previous = g_coder.exchange(coder);
    return previous ? previous : FrameCoderCompressBatch;
}

BatchCoder CurrentBatchCoder() {
    const BatchCoder coder = g_coder.load();
    return coder ? coder : FrameCoderCompressBatch;
}

}  // namespace fw
