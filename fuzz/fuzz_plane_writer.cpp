// Plane writer against the plane decoder on arbitrary decisions. The first two
// bytes choose the plane size (1 to 8 blocks each way), then five bytes per
// block give its decision (type, parameter, motion offsets; mapped so that
// most values are in range), and the rest fills the source and reference
// samples. The writer must either refuse the job or write a plane that the
// decoder rebuilds exactly as the writer's reconstruction, using exactly the
// bytes reported, without touching memory beyond the output span.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <span>
#include <vector>

#include "common/plane/plane_decode.h"
#include "orvomake/writer/plane_writer.h"

namespace {

uint16_t param_for(uint8_t type, uint8_t lo, uint8_t hi) {
    switch (type) {
        case fw::kBlockRun:
            return static_cast<uint16_t>((hi % 16) << 8 | lo);
        case fw::kBlockIntra:
        case fw::kBlockInter:
            return lo % 16;
        case fw::kBlockResidue:
            return lo % 128;
        case fw::kBlockScaled:
        case fw::kBlockPattern:
            return static_cast<uint16_t>(hi << 8 | lo);
        default:
            return lo;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2) return 0;
    const int bw = 1 + data[0] % 8, bh = 1 + data[1] % 8;
    const int w = 8 * bw, h = 8 * bh;
    size_t pos = 2;
    auto next = [&]() -> uint8_t { return pos < size ? data[pos++] : 0; };

    std::vector<fw::BlockDecision> decisions(static_cast<size_t>(bw) * bh);
    for (fw::BlockDecision& d : decisions) {
        const uint8_t t = next();
        d.type = static_cast<uint8_t>(t < 250 ? t % 10 : t);  // a few invalid types
        const uint8_t lo = next(), hi = next();
        d.param = param_for(d.type, lo, hi);
        d.motion_x = static_cast<int8_t>(static_cast<int8_t>(next()) % 17);
        d.motion_y = static_cast<int8_t>(static_cast<int8_t>(next()) % 17);
    }
    const size_t area = static_cast<size_t>(w) * h;
    std::vector<uint8_t> source(area), reference(area), recon(area, 0x77);
    const size_t rest = pos < size ? size - pos : 0;
    for (size_t i = 0; i < area; ++i) {
        source[i] = rest ? data[pos + i % rest] : static_cast<uint8_t>(i);
        reference[i] =
            rest ? static_cast<uint8_t>(data[pos + (i * 7 + 3) % rest] ^ 0x5A) : static_cast<uint8_t>(i * 3);
    }

    constexpr size_t kGuard = 64;
    const size_t capacity = area * 11 / 10;
    std::vector<uint8_t> out(capacity + kGuard, 0xA5);
    fw::PlaneWriteJob job;
    job.source = fw::PlaneView{source.data(), static_cast<uint32_t>(w), static_cast<uint32_t>(h), w};
    job.reference = fw::PlaneView{reference.data(), static_cast<uint32_t>(w), static_cast<uint32_t>(h), w};
    job.decisions = decisions;
    job.recon = recon.data();
    job.recon_stride = w;
    job.out = std::span<uint8_t>(out.data(), capacity);
    static fw::PlaneWriter writer;
    const fw::PlaneWriteResult res = writer.write(job);
    for (size_t i = capacity; i < out.size(); ++i)
        if (out[i] != 0xA5) std::abort();
    if (res.status != fw::PlaneWriteStatus::kOk) return 0;
    if (res.bytes % 4 != 0 || res.bytes > capacity) std::abort();

    static fw::PlaneScratch scratch(64);
    std::vector<uint8_t> decoded(area, 0x33);
    fw::PlaneDecodeArgs a;
    a.width = w;
    a.height = h;
    a.pitch = w;
    a.dst = decoded.data();
    a.ref = reference.data();
    const fw::PlaneDecodeResult r =
        fw::plane_decode(std::span<const uint8_t>(out.data(), res.bytes), a, scratch);
    if (r.status != fw::PlaneStatus::ok || r.bytes_used != res.bytes) std::abort();
    if (decoded != recon) std::abort();
    return 0;
}
