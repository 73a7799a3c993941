/* Flic animations (FLI and FLC): a reader that decodes one 8-bit frame after
 * the other into the caller's picture, wrapping round at the end.
 *
 * Thread safety: a reader belongs to one thread at a time; readers share
 * nothing, so different threads may use their own at once. */
#ifndef KVT_FLIC_H
#define KVT_FLIC_H

#include "fw_api.h"
#include "kvt_file.h"

FW_BEGIN_DECLS

/* The reader. Callers read its fields; only the reader writes them. */
typedef struct FlicReader {
    uint32_t file_size;     /* from the header */
    uint32_t pitch;         /* bytes per picture row: the width rounded up to a multiple of 4 */
    uint32_t padded_height; /* the height rounded up to a multiple of 4 */
    uint32_t frames;
    int32_t period; /* frame period code: negative = period in 1/100000 s */
    uint32_t width;
    uint32_t height;
    KVTFile* file;
    uint32_t frame_index;   /* frames decoded in this pass */
    uint32_t frame_size;    /* bytes of the last frame read (its body) */
    uint32_t frame1_offset; /* where frame 1 starts */
    uint8_t palette[768];   /* the current palette: R, G, B, 8 bits each */
    char name[256];         /* the name opened */
} FlicReader;

/* Opens name (".flc", then ".fli" appended when it has no extension); null
 * when it is not a flic this reader plays. */
FW_API FlicReader* KVTFlicOpen(const char* name) FW_NOEXCEPT;
/* Decodes the next frame into picture (pitch x padded_height bytes): 2 when
 * the frame changed the palette, 1 otherwise (also when the frame could not be
 * read), 0 when the reader holds no file. */
FW_API uint8_t KVTFlicGetNext(FlicReader* reader, uint8_t* picture) FW_NOEXCEPT;
/* Decodes up to frame (0: rewinds only); 2 when a decoded frame changed the
 * palette, 1 otherwise, 0 when the reader holds no file or a frame header
 * could not be read. */
FW_API uint8_t KVTFlicGoto(FlicReader* reader, uint32_t frame, uint8_t* picture) FW_NOEXCEPT;
/* The current palette (768 bytes: R, G, B). */
FW_API uint8_t* KVTFlicGetPalette(FlicReader* reader) FW_NOEXCEPT;
/* Copies the name opened into buffer (256 bytes hold any name) and returns it. */
FW_API char* KVTFlicGetName(FlicReader* reader, char* buffer) FW_NOEXCEPT;
FW_API void KVTFlicClose(FlicReader* reader) FW_NOEXCEPT;

FW_END_DECLS

#endif
