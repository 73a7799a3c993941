/* Zembra movie reader: palettized 8-bit movies ("ZMB2", "ZMB4") built from
 * 4 x 4 pixel blocks, with palette changes and up to seven sound tracks.
 *
 * Open, then attach an 8-bit buffer, and for every frame decode it, take the
 * palette when new_palette is set, and fetch the frame's sound; advance or
 * seek to move. A null movie makes every call do nothing and return 0.
 *
 * Thread safety: a movie belongs to one thread at a time; movies share
 * nothing but the trace setting, which is read once per process, so different
 * threads may open and play their own at once. */
#ifndef KVT_ZEMBRA_H
#define KVT_ZEMBRA_H

#include "fw_api.h"

FW_BEGIN_DECLS

/* ZembOpen flag: the source is an open file descriptor (ZEMB_FD_SOURCE)
 * positioned at the movie's first byte; the reader never closes it and never
 * moves its file position. */
#define ZEMB_OPEN_HANDLE 4096u
#define ZEMB_FD_SOURCE(fd) ((const void*)(intptr_t)(fd))

/* Movie flags (ZembMovie.flags). */
#define ZEMB_RING_FRAME 1u
#define ZEMB_PICTURE_MASK 6u
#define ZEMB_INTERLACED 2u
#define ZEMB_DOUBLED 4u

/* Track word bits (ZembMovie.tracks). */
#define ZEMB_TRACK_RATE_MASK 0x00FFFFFFu
#define ZEMB_TRACK_DCT 0x04000000u
#define ZEMB_TRACK_TRANSFORM 0x0C000000u
#define ZEMB_TRACK_STEREO 0x10000000u
#define ZEMB_TRACK_16BIT 0x20000000u
#define ZEMB_TRACK_HAS_DATA 0x40000000u
#define ZEMB_TRACK_COMPRESSED 0x80000000u

/* ZembTrackSound mask: bit ZEMB_TRACK_SHIFT + t selects track t. */
#define ZEMB_TRACK_SHIFT 13u

/* Leading fields of a movie, readable by callers. Never write them. */
typedef struct ZembMovie {
    uint32_t magic; /* "ZMB2" or "ZMB4" as stored */
    uint32_t width;
    uint32_t height;        /* picture height delivered: doubled for interlaced and doubled movies */
    uint32_t frames;        /* not counting the ring frame */
    int32_t period;         /* < 0: period in units of 10 microseconds; > 0: in milliseconds */
    uint32_t flags;         /* ZEMB_RING_FRAME, ZEMB_INTERLACED, ZEMB_DOUBLED */
    uint32_t track_info[7]; /* per-track words kept for the callers */
    uint32_t tree_size;     /* bytes of the tree chunk */
    uint32_t node_sizes[4]; /* node storage of the map, colour, full and type trees */
    uint32_t tracks[7];     /* track words (ZEMB_TRACK_*) */
    uint32_t reserved;
    uint32_t new_palette;   /* set when the current frame changed the palette and it was not handed out yet */
    uint8_t palette[768];   /* 256 entries of red, green, blue */
    uint32_t current_frame; /* 0-based */
    uint32_t frame_size;    /* bytes of the last frame read from the file */
    uint32_t read_error;    /* set for good once a read came up short */
} ZembMovie;

/* Opens a movie by path (flags 0) or descriptor (ZEMB_OPEN_HANDLE). The
 * read-ahead size in bytes (0 for the default) sets the buffering. Null on
 * failure. */
FW_API ZembMovie* ZembOpen(const void* source, uint32_t flags, uint32_t read_ahead) FW_NOEXCEPT;

/* Makes buffer the destination of decoded pictures: pixel (x, y) goes to
 * buffer + (top + y) * pitch + left + x; with flags bit 0 the buffer is
 * bottom-up (line 0 of the movie at line height - top - 1). The picture must
 * fit: left + width <= pitch and top + picture height <= height. A null
 * buffer detaches. Returns 1 when a buffer is attached, else 0. */
FW_API uint32_t ZembAttachBuffer(ZembMovie* movie, uint32_t left, uint32_t top, uint32_t pitch,
                                 uint32_t height, void* buffer, uint32_t flags) FW_NOEXCEPT;

/* Decodes the current frame's picture into the attached buffer. Returns 0, or
 * 1 when the frame's data are damaged (the part decoded so far stays). */
FW_API uint32_t ZembDecodeFrame(ZembMovie* movie) FW_NOEXCEPT;

/* Moves to the next frame (after the last: the ring frame if there is one,
 * then frame 1; else frame 0) and applies its palette chunk. Returns 0. */
FW_API uint32_t ZembAdvance(ZembMovie* movie) FW_NOEXCEPT;

/* Moves to frame number `frame` (1-based; 0 is taken as 1). Returns 0. */
FW_API uint32_t ZembSeek(ZembMovie* movie, uint32_t frame) FW_NOEXCEPT;

/* Bytes ZembTrackSound would write for the current frame and the track
 * selected by mask (the lowest set bit of bits 13 to 19); the destination
 * must hold this many bytes. */
FW_API uint32_t ZembTrackSoundSize(ZembMovie* movie, uint32_t mask) FW_NOEXCEPT;

/* Writes the current frame's sound of the selected track to destination and
 * returns the bytes written: PCM in the track's format, 16-bit for transform
 * coded tracks. 0 when the mask selects no track, the frame has no chunk for
 * it, or the data cannot be read. A compressed chunk whose unpacked count is
 * 0 or 0xFFFFFFFF returns that count and writes nothing. */
FW_API uint32_t ZembTrackSound(ZembMovie* movie, void* destination, uint32_t mask) FW_NOEXCEPT;

/* Closes the movie (and the file, unless it came from the caller). */
FW_API uint32_t ZembClose(ZembMovie* movie) FW_NOEXCEPT;

FW_END_DECLS

#endif
