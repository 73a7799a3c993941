/* Frame sources: every input kind (Orvo movies, still images, numbered image
 * sequences, list files, raw frame files, YUV4MPEG2 streams, movies appended to
 * program files) read as a stream of frames of one size, depth and rate.
 *
 * Thread safety: a frame source belongs to one thread at a time; any number
 * of threads may open, read and close their own sources at once (the only
 * process-wide state, the warn-once flags of damaged movies, is atomic).
 * GFileCommandLine and GFileBestPalette keep no state. Messages go through
 * the caller's callback on the calling thread. */
#ifndef KVT_INPUT_H
#define KVT_INPUT_H

#include "fw_api.h"

FW_BEGIN_DECLS

/* The media services' callback: kinds below. A non-zero answer to a progress
 * line asks the running operation to stop. */
typedef uint8_t (*MessageCallback)(const char* text, uint32_t kind);
#define MESSAGE_PROGRESS 0u
#define MESSAGE_PROGRESS_FIRST 1u /* a progress line that starts a new series */
#define MESSAGE_ERROR 2u
#define MESSAGE_CANCELLED 3u
#define MESSAGE_WARNING 4u

/* FrameSource.kind */
typedef enum FrameSourceKind {
    FRAME_SOURCE_BMP = 3,
    FRAME_SOURCE_GIF = 4,
    FRAME_SOURCE_TIF = 5,
    FRAME_SOURCE_JPEG = 6,
    FRAME_SOURCE_TGA = 7,
    FRAME_SOURCE_PNG = 8,
    FRAME_SOURCE_PCX = 9,
    FRAME_SOURCE_AVI = 32,
    FRAME_SOURCE_QUICKTIME = 33,
    FRAME_SOURCE_FLIC = 128,
    FRAME_SOURCE_ZEMBRA = 129,
    FRAME_SOURCE_RAW = 130,
    FRAME_SOURCE_ORVO = 131,
    FRAME_SOURCE_RLA = 132,
    FRAME_SOURCE_Y4M = 134, /* YUV4MPEG2 file or pipe ("-") */
    FRAME_SOURCE_LIST = 256,
    FRAME_SOURCE_SOUND_ONLY = 512
} FrameSourceKind;

/* GFileOpen flags */
#define GFILE_PALETTE_MASK 7u /* 0 true colour; 1 keep the input's palette; 2 new; 3 new on changes */
#define GFILE_ALPHA 0x100u    /* deliver the alpha channel in the top byte */
#define GFILE_HALVE_HEIGHT 0x200u
#define GFILE_HALVE_WIDTH 0x400u
#define GFILE_EVEN_LINES 0x800u
#define GFILE_ODD_LINES 0x1000u
#define GFILE_BLENDED 0x2000u
#define GFILE_BILINEAR 0x4000u
#define GFILE_NEAREST 0x8000u

struct FrameSourceState; /* the reader state, private to the library */

/* A frame source. Callers read the fields marked "read"; they never write any
 * field except clearing new_palette after taking the palette. */
typedef struct FrameSource {
    char file_name[128];  /* read: the name actually opened (the list's name for lists) */
    char type_name[128];  /* read: the input kind in words */
    uint32_t true_colour; /* read: 1 for 32-bit pixels, 0 for 8-bit palette indices */
    uint32_t alpha_wanted;
    uint32_t kind;         /* read: FrameSourceKind */
    uint32_t output_width; /* read: size of the delivered frames */
    uint32_t output_height;
    uint32_t source_width; /* read: size of the pictures in the file */
    uint32_t source_height;
    uint32_t has_sound;    /* read */
    uint32_t has_alpha;    /* read */
    uint32_t open_flags;   /* the flags as normalised for list members */
    int32_t output_period; /* -(output frame period in 1/100000 s) */
    uint32_t adjust_num;   /* read: output frame rate */
    uint32_t adjust_den;
    uint32_t force_num; /* read: rate at which the source frames play */
    uint32_t force_den;
    uint32_t source_num; /* read: rate stored in the file */
    uint32_t source_den;
    uint32_t frame_count; /* read: source frames inside the range */
    uint32_t frames_read;
    uint32_t output_frame_count; /* read: frames GFileGet delivers per pass */
    uint32_t frames_delivered;
    uint32_t scaled_width;
    uint32_t scaled_height;
    int32_t requested_scale_width;
    int32_t requested_scale_height;
    uint32_t depth; /* read: bits per pixel as opened: 8, 16, 24 or 32 */
    uint32_t current_depth;
    uint32_t source_depth;
    uint8_t* output;          /* read: the delivered picture, top row first */
    uint32_t output_pitch;    /* read: bytes per output row */
    uint32_t frame_data_size; /* read: bytes the current frame occupies in the file */
    uint64_t file_size;       /* read: bytes of the file (of all members for a list) */
    uint32_t total_frames;
    uint8_t output_palette[768]; /* read: R, G, B of the delivered 8-bit frames */
    uint32_t end_reached;        /* read: 1 once the last output frame was delivered */
    uint32_t crop_x, crop_y;     /* first source column and row copied */
    int32_t requested_crop_x, requested_crop_y;
    uint32_t copy_width, copy_height;
    uint32_t right_pad, bottom_pad;
    int32_t destination_x, destination_y; /* 0 or negative: a black border */
    uint32_t new_palette;                 /* read: 1 after GFileGet computed a new output palette */
    struct FrameSourceState* state;
} FrameSource;

/* Opens a frame source; null on failure (the callback was told why). Numbers
 * follow the command-line meanings of GFileCommandLine. */
FW_API FrameSource* GFileOpen(const char* name, uint32_t flags, uint32_t force_num, uint32_t force_den,
                              uint32_t adjust_num, uint32_t adjust_den, int32_t scale_width,
                              int32_t scale_height, int32_t crop_x, int32_t crop_y, uint32_t crop_width,
                              uint32_t crop_height, uint32_t start_frame, uint32_t end_frame,
                              uint32_t palette_interval, uint32_t palette_first, uint32_t palette_count,
                              uint32_t palette_rotation, uint32_t system_colours, uint32_t halftone,
                              const char* palette_file, const char* status_text,
                              MessageCallback callback) FW_NOEXCEPT;
FW_API void GFileClose(FrameSource* source) FW_NOEXCEPT;
/* Back to the first frame of the range. */
FW_API void GFileReset(FrameSource* source) FW_NOEXCEPT;

/* Delivers the next output frame into source->output; 1 when delivered, 0
 * when the callback asked to stop or the source failed. Call it
 * output_frame_count times per pass. The picture filters run on every source
 * frame read: de-noise (non-zero: 3 x 3 median), smooth (horizontal in the low
 * and vertical in the high 16 bits, 25600 = 100 %), contrast (0..128),
 * brightness (percent), gamma (the exponent applied) and black clamp. */
FW_API uint8_t GFileGet(FrameSource* source, uint32_t denoise, uint32_t smooth, uint32_t contrast,
                        uint32_t brightness, float gamma, uint32_t black_clamp) FW_NOEXCEPT;

/* Builds a palette for the coming frames of `palette_source` into the
 * source's palette window of `palette` (R, G, B): its colours are counted
 * over the next frames (up to the palette interval), reduced by box splitting
 * and placed so that the entries `picture` (the 8-bit picture on show, with
 * its crop borders) uses most change least. Returns the number of frames
 * counted, 0x10000 when the source reached its end, 0 when the callback asked
 * to stop. The filter values are passed on to the source. */
FW_API uint32_t GFileBestPalette(FrameSource* palette_source, uint8_t* palette, const uint8_t* picture,
                                 uint32_t width, uint32_t height, uint32_t pitch, int32_t destination_x,
                                 int32_t destination_y, uint32_t right_pad, uint32_t bottom_pad,
                                 uint32_t denoise, uint32_t smooth, uint32_t contrast, uint32_t brightness,
                                 float gamma, uint32_t black_clamp) FW_NOEXCEPT;

/* Reads the frame-source switches off a command line (each pointer may be
 * null); every switch read is removed from the line. */
FW_API void GFileCommandLine(char* line, uint32_t* flags, uint32_t* force_num, uint32_t* force_den,
                             uint32_t* adjust_num, uint32_t* adjust_den, uint32_t* denoise, uint32_t* smooth,
                             uint32_t* contrast, uint32_t* brightness, float* gamma, uint32_t* black_clamp,
                             int32_t* scale_width, int32_t* scale_height, int32_t* crop_x, int32_t* crop_y,
                             uint32_t* crop_width, uint32_t* crop_height, uint32_t* start_frame,
                             uint32_t* end_frame, uint32_t* palette_interval, uint32_t* palette_first,
                             uint32_t* palette_count, uint32_t* palette_rotation, uint8_t* system_colours,
                             uint8_t* halftone, char* palette_file) FW_NOEXCEPT;

/* Kept for callers of the AVI interface: the AVI reader needs no set-up, so
 * this does nothing (any number of calls). */
FW_API void KVTAVIInit(void) FW_NOEXCEPT;

FW_END_DECLS

#endif
