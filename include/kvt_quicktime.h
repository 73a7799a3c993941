/* QuickTime and MP4 movies (ISO base media files, also fragmented ones): a
 * picture reader that decodes the first video track frame by frame in display
 * order, and a sound reader that delivers a sound track as PCM from any time
 * on. Both read the file with the library's own box reader; the codecs sit
 * behind small adapters (H.264, HEVC, AV1, MPEG-4 Visual, JPEG, PNG and
 * uncompressed pictures; PCM, AAC, MP3 and MP2 sound).
 *
 * Thread safety: a reader belongs to one thread at a time; readers share
 * nothing, so different threads may use their own at once. */
#ifndef KVT_QUICKTIME_H
#define KVT_QUICKTIME_H

#include "fw_api.h"

FW_BEGIN_DECLS

typedef struct QTFileState QTFileState;

/* The picture reader. Callers read its fields; only the reader writes them. */
typedef struct QTFileReader {
    uint32_t width;
    uint32_t height;
    uint32_t pitch;    /* bytes per row of pixels: width x 4 */
    uint32_t depth;    /* 32: 0x00RRGGBB pixels (0xAARRGGBB when has_alpha) */
    uint32_t frames;   /* frames at the rate below */
    uint32_t rate_num; /* frames per second: rate_num / rate_den */
    uint32_t rate_den;
    uint32_t frame_size;  /* bytes of the sample shown by the last QTFileGet */
    uint32_t has_sound;   /* the movie has a sound track */
    uint32_t has_alpha;   /* the video track is 32 bits deep */
    uint8_t colors[1024]; /* colour table (blue, green, red, 0); unused at depth 32 */
    uint8_t* pixels;      /* the last decoded picture, top row first */
    uint32_t frame_index; /* the frame the next QTFileGet decodes (0 = the first) */
    QTFileState* state;   /* private */
} QTFileReader;

/* Opens the first usable video track of name. force_num / force_den (both
 * non-zero) replace the rate at which the movie's frames are counted;
 * otherwise frames are the track's samples after its edit list and the rate
 * is samples over their duration. Null when the file is no movie, has no
 * video track we decode, or is damaged. */
FW_API QTFileReader* QTFileOpen(const char* name, uint32_t force_num, uint32_t force_den) FW_NOEXCEPT;
/* Decodes frame frame_index into pixels and moves on to the next frame.
 * Returns 1, or 0 when the frame could not be read or decoded (pixels then
 * keep the picture before) or when frame_index is past the last frame. */
FW_API uint32_t QTFileGet(QTFileReader* reader) FW_NOEXCEPT;
/* Makes frame (0 = the first) the next one QTFileGet decodes. */
FW_API void QTFileGoto(QTFileReader* reader, uint32_t frame) FW_NOEXCEPT;
/* Null is ignored. */
FW_API void QTFileClose(QTFileReader* reader) FW_NOEXCEPT;

typedef struct QTSFileState QTSFileState;

/* The sound reader. Delivered samples are 8-bit unsigned or 16-bit signed
 * little-endian, channels interleaved (at most 2: the first two of a track
 * with more, AAC mixed down to two). */
typedef struct QTSFileReader {
    uint32_t rate;           /* sample frames per second */
    uint32_t bits;           /* 8 or 16 */
    uint32_t channels;       /* 1 or 2 */
    uint64_t bytes;          /* sound bytes of the whole track as delivered */
    uint32_t frame_rate_num; /* the movie's pictures per second; 0 and 0 without video */
    uint32_t frame_rate_den;
    uint64_t position;   /* bytes delivered since the start of the track */
    uint32_t errors;     /* sound packets that could not be read or decoded (delivered as silence) */
    QTSFileState* state; /* private */
} QTSFileReader;

/* Opens the track-th sound track of name (1 = the first; 0 also the first).
 * Null when there is no such track, its coding is not one we decode, or the
 * file is damaged. */
FW_API QTSFileReader* QTSFileOpen(const char* name, uint32_t track) FW_NOEXCEPT;
/* Delivers up to byte_count bytes (whole sample frames) into buffer, in order
 * from the last goto position, and returns how many. When nothing at all can
 * be delivered (the end of the track) it fills 16 bytes of silence and
 * returns 16, so callers ask for at least 16 bytes and count the track's
 * bytes themselves. */
FW_API uint32_t QTSFileGet(QTSFileReader* reader, void* buffer, uint32_t byte_count) FW_NOEXCEPT;
/* Positions the reader at a time in milliseconds from the start of the
 * track. */
FW_API void QTSFileGoto(QTSFileReader* reader, uint32_t milliseconds) FW_NOEXCEPT;
/* Null is ignored. */
FW_API void QTSFileClose(QTSFileReader* reader) FW_NOEXCEPT;

/* The readers keep no process-wide state: nothing to release. */
FW_API void KVTQTShutdown(void) FW_NOEXCEPT;

FW_END_DECLS

#endif
