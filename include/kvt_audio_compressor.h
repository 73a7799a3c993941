/* The audio compressor: the sound of any file a sound source reads, turned
 * into compressed chunks one chunk per CSFilePut and written to a KVTFile.
 * The compress level picks the coding: 0 to 99 delta coding with Huffman
 * codes, 100 to 199 the transform codec's DCT variant, 200 and above its RDFT
 * variant (transform coding needs 16-bit sound at 16000 Hz or more; other
 * sound gets the delta coding at the same quality, level mod 100).
 *
 * Thread safety: a compressor belongs to one thread at a time (the thread
 * that also uses its output KVTFile); compressors share nothing, so different
 * threads may run their own at once. CSFileCommandline keeps no state. */
#ifndef KVT_AUDIO_COMPRESSOR_H
#define KVT_AUDIO_COMPRESSOR_H

#include "fw_api.h"
#include "kvt_file.h"
#include "kvt_sound.h"

FW_BEGIN_DECLS

struct SoundCompressorState; /* private to the library */

/* Callers read the fields; only the library writes them. */
typedef struct SoundCompressor {
    uint32_t chunk_decoded;     /* decoded bytes the last chunk covers (0: no chunk was written) */
    uint32_t chunk_size;        /* bytes of the last chunk, its size field included */
    uint64_t total_decoded;     /* over all chunks */
    uint64_t total_chunk_bytes; /* over all chunks */
    SoundSource* source;        /* the sound source the samples come from */
    struct SoundCompressorState* state;
} SoundCompressor;

/* Reads the compressor's switches off a command line (each pointer may be
 * null): /L level (default 104), /P (low 8 bits), then the sound-source
 * switches as SFileCommandLine reads them. */
FW_API void CSFileCommandline(char* line, uint32_t* level, uint8_t* p, uint32_t* rate, uint32_t* bits,
                              uint32_t* channels, int32_t* start, int32_t* end, uint32_t* track,
                              uint32_t* raw_format, uint64_t* skip) FW_NOEXCEPT;
/* Opens the sound of `name` for compression. loop: restart the sound when it
 * ends before the wanted length; repeat: after the wanted length start again
 * with the leading silence; silence_ms of leading silence; length_ms the
 * wanted length (0: the whole sound). rate to track and skip/callback as
 * SFileOpen takes them. A non-zero format_word names headerless PCM (rate <<
 * 3 | SOUND_RAW_*): it is read in its own format and written uncompressed.
 * Null when the sound can't be opened (the callback was told) or memory is
 * short. */
FW_API SoundCompressor* CSFileOpen(const char* name, uint32_t level, uint32_t loop, uint32_t repeat,
                                   uint32_t silence_ms, uint32_t length_ms, uint32_t rate, uint32_t bits,
                                   uint32_t channels, int32_t start, int32_t end, uint32_t track,
                                   uint32_t format_word, uint32_t skip, MessageCallback callback) FW_NOEXCEPT;
/* The file the chunks go to. */
FW_API void CSFileSetOutput(SoundCompressor* compressor, KVTFile* output) FW_NOEXCEPT;
/* Writes one chunk covering the next `bytes` decoded bytes (transform
 * coding: whole blocks, at least that many); nothing when no sound is left. */
FW_API uint32_t CSFilePut(SoundCompressor* compressor, uint32_t bytes) FW_NOEXCEPT;
FW_API void CSFileClose(SoundCompressor* compressor) FW_NOEXCEPT;

FW_END_DECLS

#endif
