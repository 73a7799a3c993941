/* Output writers: AVI movies, FLC animations and numbered still images made
 * from the frames a frame source delivers, with PCM sound interleaved into AVI
 * movies. Every output is written under its name plus ".tmp" and moved over
 * the name only when it is complete.
 *
 * Thread safety: a writer belongs to one thread at a time; writers share
 * nothing, so different threads may write their own outputs at once. The AVI
 * codec choice of OGFileSetAVICodec is kept per calling thread. */
#ifndef KVT_OUTPUT_H
#define KVT_OUTPUT_H

#include "fw_api.h"
#include "kvt_input.h"

FW_BEGIN_DECLS

/* OutputWriter.kind */
#define OUTPUT_FLC 0u
#define OUTPUT_BMP 1u
#define OUTPUT_JPEG 2u
#define OUTPUT_TGA 3u
#define OUTPUT_TIFF 4u
#define OUTPUT_PCX 5u
#define OUTPUT_GIF 6u
#define OUTPUT_PNG 7u
#define OUTPUT_AVI 128u

/* OGFileCreate flags */
#define OGFILE_QUIET_UNSUPPORTED 1u /* no message for an unsupported type; ask through the dialog form */
#define OGFILE_OVERWRITE 2u         /* replace an existing output without asking */

/* AVI video codecs (the `avi_codec` of OGFileSetAVICodec). */
#define OGFILE_AVI_UNCOMPRESSED 0u
#define OGFILE_AVI_MJPEG 1u

struct OutputWriterState; /* private to the library */
struct FlicWriter;

/* An output writer. Callers read the fields marked "public". */
typedef struct OutputWriter {
    char name[128];        /* the output name, or for stills the pattern of the names */
    char first_still[128]; /* name of the first still written */
    char description[256]; /* public: the output name; for stills "first to last" */
    uint32_t true_colour;  /* 1: 32-bit pictures in, 24-bit file; 0: 8-bit pictures with a palette */
    uint32_t width, height;
    uint32_t frame_count;
    uint32_t rate_num, rate_den;
    uint32_t input_pitch;   /* pixels between the starts of two rows of the caller's pictures */
    uint32_t frame_number;  /* number of the next still; sample position of the next AVI frame */
    uint32_t kind;          /* OUTPUT_* */
    uint32_t depth;         /* 8 or 24 bits per pixel in the file */
    uint64_t bytes_written; /* public */
    uint32_t error;         /* public: set when any write failed */
    uint32_t avi;           /* public: 1 for AVI output (the only kind that takes sound) */
    MessageCallback callback;
    struct FlicWriter* flic;
    uint32_t sound_bytes_total, sound_bytes_allowed, sound_bytes_written;
    uint32_t sound_submissions;
    uint32_t sound_preload_bytes;
    uint32_t sound_position;
    uint32_t jpeg_quality;
    struct OutputWriterState* state;
} OutputWriter;

/* Opens a writer; null on failure (the callback was told why). colour_mode:
 * the palette mode bits of the frame source (non-zero: 8-bit pictures). */
FW_API OutputWriter* OGFileCreate(void* parent, const char* name, uint32_t frame_count, uint32_t rate_num,
                                  uint32_t rate_den, uint32_t width, uint32_t height, uint32_t input_pitch,
                                  MessageCallback callback, uint32_t flags, uint32_t colour_mode) FW_NOEXCEPT;
/* Appends a frame: `pixels` is the top row (u32 0x00RRGGBB per pixel in true
 * colour, one index per pixel otherwise), `palette` 256 R, G, B triplets. */
FW_API void OGFilePut(OutputWriter* writer, const void* pixels, const uint8_t* palette) FW_NOEXCEPT;
/* Sound bytes the caller should pass now (0 for anything but AVI). */
FW_API uint32_t OGFilePutSoundAmount(OutputWriter* writer, uint32_t rate, uint32_t bits,
                                     uint32_t channels) FW_NOEXCEPT;
/* Appends PCM sound to an AVI movie (nothing for other kinds). */
FW_API void OGFilePutSound(OutputWriter* writer, const void* data, uint32_t byte_count) FW_NOEXCEPT;
/* Finishes the output and returns its size in bytes (0 when it was not kept:
 * a failed output leaves any older file of that name untouched). */
FW_API uint64_t OGFileClose(OutputWriter* writer) FW_NOEXCEPT;

/* Chooses the codec of the AVI movies created after the call on this thread
 * (OGFILE_AVI_*; the choice the codec dialog makes elsewhere). JPEG quality
 * 1..100 for Motion JPEG. */
FW_API void OGFileSetAVICodec(uint32_t avi_codec, uint32_t quality) FW_NOEXCEPT;

/* FLC animations. */
FW_API struct FlicWriter* KVTOFlicCreate(const char* name, uint32_t width, uint32_t height,
                                         int32_t period_code) FW_NOEXCEPT;
FW_API_NODISCARD uint32_t KVTOFlicPutNext(struct FlicWriter* writer, const uint8_t* picture,
                                          const uint8_t* palette) FW_NOEXCEPT;
FW_API uint64_t KVTOFlicClose(struct FlicWriter* writer) FW_NOEXCEPT;

FW_END_DECLS

#endif
