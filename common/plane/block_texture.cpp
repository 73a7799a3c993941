// Coefficient and residue blocks of the plane decoder.
#include "common/plane/block_texture.h"

#include "common/plane/blocks.h"
#include "common/plane/coeffs.h"
#include "common/plane/idct.h"
#include "common/plane/quant.h"
#include "common/plane/quant_tables.h"
#include "common/plane/residue.h"

namespace fw {

// coef[0] is overwritten with the caller's dc after the coefficients are read, so the DC term
// always comes from dc.
bool decode_transform_block(BitReader& r, int dc, bool intra, uint8_t* dst, ptrdiff_t pitch) {
    alignas(32) int16_t coef[64];
    int q = 0;
    if (!decode_coefficients(r, coef, q)) return false;
    coef[0] = static_cast<int16_t>(dc);
    const QuantTables& qt = quant_tables();
    alignas(32) int32_t deq[64];
    // Only the low four bits of the quantiser index choose a table, so an index of 17 uses table 1
    // of the intra or inter set.
    dequantise(coef, intra ? qt.intra[q & 15] : qt.inter[q & 15], deq);
    if (intra)
        idct_put(deq, dst, pitch);
    else
        idct_add(deq, dst, pitch);
    return true;
}

bool decode_residue_block(BitReader& r, int ops, uint8_t* dst, ptrdiff_t pitch) {
    alignas(32) int16_t res[64];
    if (!decode_residue(r, ops, res)) return false;
    add_block(dst, pitch, res);
    return true;
}

}  // namespace fw
