/* orvomake: the Orvo encoder and audio-track mixer (public C interface).
 *
 * Thread safety: sessions are independent of each other and of mixes, so
 * different threads may run different sessions and mixes at once. A session
 * belongs to one thread at a time, except that OrvoMakeFlush may run on a
 * second thread while frames are handed over, and a caller may store
 * ORVOMAKE_ABORT into the status block from any thread. OrvoMakeSetMaxCPUs sets
 * a process-wide count that each session reads once, when it opens. */
#ifndef ORVOMAKE_H
#define ORVOMAKE_H

#include "fw_api.h"

FW_BEGIN_DECLS

/* An encoder session: an opaque handle. The record behind it belongs to the
 * library, except for the status block at its front (OrvoMakeStatusOf). */
typedef struct OrvoMakeSession OrvoMakeSession;

/* Progress and message callback of an encoder session, called as
 * callback(kind, session, text).
 *   kind 1 (ORVOMAKE_PROGRESS): progress; "Compressing" once per frame (the
 *          status block's current_frame holds the frame's number), the phase texts of
 *          the compression core otherwise (current_frame is -1). A non-zero
 *          return asks the session to cancel.
 *   kind 2 (ORVOMAKE_MESSAGE): an error or notice for the user; the return is
 *          ignored. The session handle is null when the session could not be
 *          created. */
typedef int32_t (*OrvoMakeCallback)(int32_t kind, struct OrvoMakeSession* session, const char* text);

#define ORVOMAKE_PROGRESS 1
#define ORVOMAKE_MESSAGE 2

/* Sound fill callback of a track: places up to `bytes` bytes of 16-bit PCM
 * (channels interleaved) at `buffer` and returns how many it placed. */
typedef uint32_t (*OrvoMakeFillCallback)(struct OrvoMakeSession* session, void* user_data, void* buffer,
                                         uint32_t bytes);

/* One sound track handed to OrvoMake. */
typedef struct OrvoMakeTrack {
    uint32_t id;               /* written to the file's identifier table */
    uint32_t rate;             /* samples per second, below 65536 */
    uint32_t bits;             /* 16 marks the track 16-bit */
    uint32_t channels;         /* 2: stereo, otherwise mono */
    uint32_t quality;          /* below 100: DCT variant, else RDFT; level = quality mod 100 */
    void* user_data;           /* handed back to fill */
    OrvoMakeFillCallback fill; /* must not be null */
} OrvoMakeTrack;

/* Values of the video flags word (also stored in the file header). */
#define ORVOMAKE_FLAG_GRAYSCALE 0x00020000u
#define ORVOMAKE_FLAG_ALPHA 0x00100000u

/* Values of the cancel field of the status block. A caller may store
 * ORVOMAKE_ABORT there (for instance from its callback): the frame being
 * compressed then fails and the file is discarded at close. */
#define ORVOMAKE_RUNNING 0
#define ORVOMAKE_CANCEL 1
#define ORVOMAKE_ABORT 2

/* The status block at the front of every session record. Callers may read
 * every field (for instance current_frame from their callback) and may store
 * ORVOMAKE_ABORT into `cancel`; everything else about a session is private. */
typedef struct OrvoMakeStatus {
    int32_t error;         /* non-zero: a frame failed or a write failed; close discards the file */
    uint32_t announced;    /* frames announced at open (index capacity) */
    uint32_t stored;       /* frames stored in the file so far */
    uint64_t file_length;  /* file length after the last stored frame */
    int32_t current_frame; /* frame being compressed, or -1 during a plane phase */
    int32_t cancel;        /* ORVOMAKE_RUNNING, ORVOMAKE_CANCEL or ORVOMAKE_ABORT */
} OrvoMakeStatus;

static inline OrvoMakeStatus* OrvoMakeStatusOf(OrvoMakeSession* session) { return (OrvoMakeStatus*)session; }

/* Opens a session writing `name` (through `name`.tmp until it is closed).
 * option_code: (code % 100) playback scaling code, non-zero hundreds digit
 * grayscale, non-zero code / 1000 an alpha plane. preview is clamped to 2..64.
 * Returns null on failure (reported through callback kind 2 when given). */
FW_API OrvoMakeSession* OrvoMake(const char* name, int32_t pitch, uint32_t width, uint32_t height,
                                 uint32_t frame_count, uint32_t key_interval, uint32_t option_code,
                                 uint32_t rate_num, uint32_t rate_den, uint32_t track_count,
                                 const OrvoMakeTrack* tracks, uint32_t preview,
                                 OrvoMakeCallback callback) FW_NOEXCEPT;

/* Hands over one frame of 32-bit pixels (bytes blue, green, red, alpha; rows
 * `pitch` bytes apart, top row first) with its target and maximum size in bytes
 * and a key-frame request. Ignored for a null handle, after the announced count,
 * and once the session is cancelled or has failed. */
FW_API void OrvoMakePutVideo(OrvoMakeSession* session, uint32_t target_bytes, uint32_t maximum_bytes,
                             int32_t key_request, const void* pixels) FW_NOEXCEPT;

/* Converts one picture of 32-bit pixels (bytes blue, green, red, alpha; rows
 * `pitch` bytes apart, top row first, a negative pitch walking upwards) into
 * the 8-bit Y', Cb and Cr planes OrvoMakePutVideo compresses, with the same
 * arithmetic: Y' = (263 R + 516 G + 100 B) / 1024 + 16 per pixel, Cb and Cr
 * from each 2 x 2 block of pixels. An odd last column or row pairs with
 * itself, so the chroma planes are (width + 1) / 2 by (height + 1) / 2. The
 * planes' rows are y_pitch and chroma_pitch bytes apart; columns between the
 * picture's width and a wider pitch are filled by repeating the last real
 * sample. cb and cr may both be null to get luma only. Returns 1, or 0 (and
 * writes nothing) for null pixels or luma, a zero size, pitches narrower than
 * the picture, or only one of cb and cr.
 * Thread safety: touches nothing but its arguments; any thread, any time. */
FW_API_NODISCARD int32_t OrvoMakeConvertPixels(const void* pixels, int32_t pitch, uint32_t width,
                                               uint32_t height, uint8_t* y, uint32_t y_pitch, uint8_t* cb,
                                               uint8_t* cr, uint32_t chroma_pitch) FW_NOEXCEPT;

/* Brings the file's header and index up to date, writes out everything
 * buffered and commits it to disk. May be called from a second thread while
 * frames are handed over. Returns 1, or 0 when it could not get exclusive access
 * within 250 ms or the file could not be written. */
FW_API_NODISCARD int32_t OrvoMakeFlush(OrvoMakeSession* session) FW_NOEXCEPT;

/* Ends the session. With discard = 0 it compresses what is still buffered
 * (unless cancelled), finalises the file and moves it to the output name;
 * otherwise, or when the session has failed, it deletes the file. Frees the
 * session. Returns the final file length, 0 for a null handle or a discarded
 * file. */
FW_API uint64_t OrvoMakeClose(OrvoMakeSession* session, int32_t discard) FW_NOEXCEPT;

/* Returns the processor count used by the compression core; a count of 1 to
 * 32 becomes the new one. Starts from the processors this process may use. */
FW_API int32_t OrvoMakeSetMaxCPUs(int32_t count) FW_NOEXCEPT;

/* ---- Audio-track mixer -------------------------------------------------- */

/* Progress record of a running OrvoMix, handed to its callbacks. */
typedef struct OrvoMixProgress {
    uint32_t frame;         /* 0-based number of the frame being mixed */
    uint32_t output_length; /* bytes of output written so far */
} OrvoMixProgress;

/* Progress and message callback of OrvoMix: kind 1 (ORVOMAKE_PROGRESS) once
 * per frame with an empty text, a non-zero return cancels; kind 2
 * (ORVOMAKE_MESSAGE) an error or notice for the user. */
typedef int32_t (*OrvoMixCallback)(int32_t kind, OrvoMixProgress* progress, const char* text);

/* Sound fill callback of a mixed track: places up to `bytes` bytes of 16-bit
 * PCM (channels interleaved) at `buffer` and returns how many it placed. */
typedef uint32_t (*OrvoMixFillCallback)(OrvoMixProgress* progress, void* user_data, void* buffer,
                                        uint32_t bytes);

/* One track descriptor of OrvoMix (the fields of OrvoMakeTrack). A descriptor
 * whose id matches an input track replaces that track when it has a fill
 * callback and removes it otherwise; any other descriptor with a fill callback
 * adds a new track. OrvoMix sets `rate` to 0 in every descriptor it used. */
typedef struct OrvoMixTrack {
    uint32_t id;
    uint32_t rate;            /* samples per second, 1 to 65535 */
    uint32_t bits;            /* 16 marks the track 16-bit */
    uint32_t channels;        /* 2: stereo, otherwise mono */
    uint32_t quality;         /* below 100: DCT variant, else RDFT; level = quality mod 100 */
    void* user_data;          /* handed back to fill */
    OrvoMixFillCallback fill; /* null: remove the track with this id */
} OrvoMixTrack;

/* Rewrites the Orvo movie at byte `input_offset` of `input` into `output` (through
 * `output`.tmp) with its sound tracks kept, replaced, removed or added as the
 * descriptors say; the video is copied unchanged. rate_num / rate_den, when both
 * are non-zero, become the frame rate. audio_offset: 0 none; n > 0 puts n - 1
 * frames of silence before every new or replacing track; -m puts m
 * milliseconds. Returns the length of the written file, or 0 when nothing was
 * written (also when cancelled or when track_count is 0). */
FW_API uint32_t OrvoMix(const char* input, const char* output, uint32_t input_offset, uint32_t rate_num,
                        uint32_t rate_den, int32_t audio_offset, uint32_t track_count, OrvoMixTrack* tracks,
                        OrvoMixCallback callback) FW_NOEXCEPT;

/* Milliseconds since the first call; orvomake keeps its own clock state. */
FW_API uint32_t KVTTimerRead(void) FW_NOEXCEPT;

FW_END_DECLS

#endif
