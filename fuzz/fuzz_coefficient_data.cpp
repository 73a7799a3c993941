// Coefficient and residue data from arbitrary bits: every read stays inside
// the input, values stay in their ranges, and a decode that succeeds re-encodes
// to a stream that decodes to the same values.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

#include "common/plane/bitreader.h"
#include "common/plane/bitwriter.h"
#include "common/plane/coeffs.h"
#include "common/plane/residue.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    const int m = data[0] & 127;
    fw::BitReader br(std::span<const uint8_t>(data + 1, size - 1));
    // Alternate the two kinds of data until the stream runs out.
    for (int block = 0; block < 64 && !br.overrun(); ++block) {
        int16_t v[64];
        if (block & 1) {
            if (!fw::decode_residue(br, m, v)) break;
            for (int16_t x : v)
                if (std::abs(x) > 255) std::abort();
            // The values found are codable and read back the same with all
            // operations allowed.
            fw::BitWriter bw;
            if (!fw::encode_residue(bw, v, 127)) std::abort();
            const auto bytes = bw.bytes();
            fw::BitReader again(bytes);
            int16_t w[64];
            if (!fw::decode_residue(again, 127, w)) std::abort();
            fw::ResidueOp ops[fw::kMaxResidueOps];
            uint32_t total = 0;
            const int count = fw::trace_residue(v, ops, total);
            if (count < 0 || count > fw::kMaxResidueOps) std::abort();
            if (count <= 128)
                for (int i = 0; i < 64; ++i)
                    if (w[i] != v[i]) std::abort();
        } else {
            int q = -1;
            v[0] = 0;
            if (!fw::decode_coefficients(br, v, q)) break;
            if (q < 0 || q > 15) std::abort();
            fw::BitWriter bw;
            if (!fw::encode_coefficients(bw, v, q)) std::abort();
            if (fw::coefficient_bits(v) != bw.bit_count()) std::abort();
            const auto bytes = bw.bytes();
            fw::BitReader again(bytes);
            int16_t w[64];
            int q2 = -1;
            if (!fw::decode_coefficients(again, w, q2) || q2 != q) std::abort();
            for (int i = 1; i < 64; ++i)
                if (w[i] != v[i]) std::abort();
        }
    }
    return 0;
}
