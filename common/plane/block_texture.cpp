// Coefficient and residue blocks of the plane decoder.
#include "common/plane/block_texture.h"

namespace fw {

// Until the coefficient and residue coders are in, these blocks are refused.
bool decode_transform_block(BitReader&, int, bool, uint8_t*, ptrdiff_t) { return false; }

bool decode_residue_block(BitReader&, int, uint8_t*, ptrdiff_t) { return false; }

}  // namespace fw
