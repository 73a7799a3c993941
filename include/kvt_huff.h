/* Huff: Huffman coder writing into a KVTFile bit stream.
 *
 * Two sizes: a byte coder (256 symbols) and a 16-bit coder (65536 symbols)
 * whose tree leaves are written with two byte coders (low byte, high byte)
 * and which keeps the last three values it saw, spending three reserved
 * symbols as short codes that repeat a recent value.
 *
 * Calling sequence per block of values: HuffInitStats, HuffAddStat for every
 * value, HuffStartEncode once (writes the tree description and clears the
 * recent values), then HuffEncode for the same values in the same order.
 * The tree description is self-delimiting and read back bit by bit. A null
 * coder makes every call do nothing and return 0.
 *
 * Thread safety: a coder belongs to one thread at a time, together with
 * the KVTFile it writes; coders share nothing. */
#ifndef KVT_HUFF_H
#define KVT_HUFF_H

#include "fw_api.h"
#include "kvt_file.h"

FW_BEGIN_DECLS

typedef struct HuffCoder HuffCoder;

/* A byte coder when the low byte of byte_coder is non-zero, else a 16-bit
 * coder. Null when memory runs out. */
FW_API HuffCoder* HuffOpen(uint32_t byte_coder) FW_NOEXCEPT;
/* Sets where the coder (and a 16-bit coder's byte coders) write. */
FW_API void HuffSetOutput(HuffCoder* coder, KVTFile* file) FW_NOEXCEPT;
FW_API void HuffClose(HuffCoder* coder) FW_NOEXCEPT;

/* Clears the counts, the recent values and the recent-value hit counts. */
FW_API void HuffInitStats(HuffCoder* coder) FW_NOEXCEPT;
/* Clears the three recent values. */
FW_API void HuffInitLasts(HuffCoder* coder) FW_NOEXCEPT;
/* Counts one occurrence of the low 16 bits of value (low 8 bits in a byte
 * coder). */
FW_API void HuffAddStat(HuffCoder* coder, uint32_t value) FW_NOEXCEPT;

/* Builds the code from the counts and writes the tree description. Returns
 * 12 (no statistics: one 0 bit written), 20 (one symbol), or 16 + 8 x the
 * internal nodes; -1 when a code would be longer than 30 bits or memory ran
 * out, after which the coder must not be used to encode. */
FW_API_NODISCARD int32_t HuffStartEncode(HuffCoder* coder) FW_NOEXCEPT;
/* Writes the code of the low 16 bits of value; returns the code's length in
 * bits. */
FW_API uint32_t HuffEncode(HuffCoder* coder, uint32_t value) FW_NOEXCEPT;

FW_END_DECLS

#endif
