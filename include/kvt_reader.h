/* Orvo movie reader: opening, stepping through frame packets, decoding the
 * pictures and converting them to 32-bit pixels.
 *
 * Thread safety: any number of threads may open, read and close movies at
 * once. A reader, and the audio tracks opened on it, must be used by one
 * thread at a time. The track list of OrvoReaderSelectTracks and the text of
 * OrvoReaderLastError are kept per calling thread. The colour conversion
 * (YUV_*) keeps no state between calls and may run on any thread. */
#ifndef KVT_READER_H
#define KVT_READER_H

#include "fw_api.h"

FW_BEGIN_DECLS

/* Open flags (OrvoReaderOpen) and effective flags (OrvoReader.flags). */
#define ORVO_READER_PRELOADED 0x2000u    /* set by the open: whole file held in memory */
#define ORVO_READER_TRACK_LIST 0x4000u   /* use the list of OrvoReaderSelectTracks */
#define ORVO_READER_OLD_PACKETS 0x8000u  /* set by the open: revision 'f', 'g' or 'h' */
#define ORVO_READER_OLD_COLOURS 0x10000u /* set by the open: revision 'f' or 'g' */
#define ORVO_READER_GRAYSCALE 0x20000u   /* from the header: no chroma planes */
#define ORVO_READER_ALPHA 0x100000u      /* alpha wanted (kept only when the file has it) */
#define ORVO_READER_NO_PREFILL 0x200000u /* do not fill the read-ahead buffer at open */
#define ORVO_READER_BY_HANDLE 0x800000u  /* source is a file descriptor (ORVO_FD_SOURCE) */
#define ORVO_READER_SYNC 0x8000000u      /* all reading on the caller's thread */
#define ORVO_READER_SCALING_MASK 0x70000000u

/* With ORVO_READER_BY_HANDLE the source argument carries an open descriptor
 * positioned at the movie's first byte; the reader never closes it. */
#define ORVO_FD_SOURCE(fd) ((const void*)(intptr_t)(fd))

/* Leading fields of a reader, readable by callers. Never write them. */
typedef struct OrvoReader {
    uint32_t width;         /* display width (doubled for scaling modes 3, 4, 5) */
    uint32_t height;        /* display height (doubled for scaling modes 1, 2, 4, 5) */
    uint32_t frames;        /* frames stored, never 0 */
    uint32_t current_frame; /* 1-based frame whose packet is loaded */
    uint32_t rate_num;      /* frames per second = rate_num / rate_div */
    uint32_t rate_div;
    uint32_t read_error;  /* non-zero once a read came up short */
    uint32_t flags;       /* effective flags (ORVO_READER_*) */
    uint32_t video_flags; /* the header's video flags word */
    uint32_t stored_size; /* the header's file size field (file size - 8) */
} OrvoReader;

/* Track IDs for the calling thread's next open (at most 8 are kept). */
FW_API void OrvoReaderSelectTracks(uint32_t count, const uint32_t* ids) FW_NOEXCEPT;

/* Opens a movie by path, or by descriptor with ORVO_READER_BY_HANDLE. Null on
 * failure; OrvoReaderLastError then names the reason. */
FW_API OrvoReader* OrvoReaderOpen(const void* source, uint32_t flags) FW_NOEXCEPT;
/* Text of the calling thread's last open failure ("" when it succeeded). */
FW_API const char* OrvoReaderLastError(void) FW_NOEXCEPT;

/* Decodes the current frame's picture; 0 on success, 1 when the frame could not
 * be read or decoded (the previous picture stays). */
FW_API uint32_t OrvoReaderDecodeFrame(OrvoReader* reader) FW_NOEXCEPT;
/* Makes the next frame current (the first one after the last). */
FW_API void OrvoReaderStep(OrvoReader* reader) FW_NOEXCEPT;
/* Makes a frame current (0 means 1; past the end means the last frame). */
FW_API void OrvoReaderSeek(OrvoReader* reader, uint32_t frame, uint32_t flags) FW_NOEXCEPT;
/* Copies the current picture to 32-bit pixels at (x, y); a negative pitch
 * means a bottom-up buffer of dest_height rows. Returns 0. */
FW_API uint32_t OrvoReaderBlit(OrvoReader* reader, void* dest, int32_t pitch, uint32_t dest_height, int32_t x,
                               int32_t y, uint32_t flags) FW_NOEXCEPT;
FW_API void OrvoReaderClose(OrvoReader* reader) FW_NOEXCEPT;

FW_API uint32_t OrvoReaderTrackCount(const OrvoReader* reader) FW_NOEXCEPT;
FW_API uint32_t OrvoReaderTrackFlags(const OrvoReader* reader, uint32_t index) FW_NOEXCEPT;
FW_API uint32_t OrvoReaderTrackId(const OrvoReader* reader, uint32_t index) FW_NOEXCEPT;
/* Largest number of decoded sound bytes one packet of the track yields. */
FW_API uint32_t OrvoReaderTrackMaxDecoded(const OrvoReader* reader, uint32_t index) FW_NOEXCEPT;
/* Bytes the track takes in the file: its chunks in every frame packet, each
 * with its length field. Reads only the chunks' length fields; a chunk that
 * runs past its packet is not counted. */
FW_API uint64_t OrvoReaderTrackBytes(const OrvoReader* reader, uint32_t index) FW_NOEXCEPT;
FW_API void OrvoReaderSetVideo(OrvoReader* reader, uint32_t enabled) FW_NOEXCEPT;

/* Facts about the stored movie, for information and conversion tools. */
typedef struct OrvoReaderFacts {
    uint32_t revision;      /* 'f', 'g', 'h' or 'i' */
    uint32_t picture_width; /* stored picture size, before playback scaling */
    uint32_t picture_height;
    uint32_t largest_packet; /* the header's largest frame packet */
    uint32_t index_capacity; /* frames announced when the file was made */
    uint32_t key_frames;     /* frames coded without reference */
    uint64_t packet_bytes;   /* bytes of all frame packets */
} OrvoReaderFacts;
FW_API void OrvoReaderGetFacts(const OrvoReader* reader, OrvoReaderFacts* facts) FW_NOEXCEPT;
/* Bytes of the packet of 1-based frame (0 for a frame that does not exist). */
FW_API uint32_t OrvoReaderPacketSize(const OrvoReader* reader, uint32_t frame) FW_NOEXCEPT;
FW_API uint32_t OrvoReaderIsKeyFrame(const OrvoReader* reader, uint32_t frame) FW_NOEXCEPT;

/* The newest decoded planes: luma (luma_pitch apart), the two chroma planes
 * (luma_pitch / 2 apart; Cr first) and alpha (null without an alpha plane).
 * Valid until the next decode or the close. */
typedef struct OrvoPlanes {
    const uint8_t* luma;
    const uint8_t* cr;
    const uint8_t* cb;
    const uint8_t* alpha;
    uint32_t luma_pitch;
} OrvoPlanes;
FW_API void OrvoReaderGetPlanes(const OrvoReader* reader, OrvoPlanes* planes) FW_NOEXCEPT;

/* A sound track of an open reader, decoded frame by frame. Leading fields are
 * readable by callers. */
typedef struct OrvoAudioTrack {
    uint32_t sample_rate;
    uint32_t bits;        /* 16, or 8 (decoded samples converted to unsigned bytes) */
    uint32_t channels;    /* 1 or 2 */
    uint32_t buffer_size; /* bytes a destination of OrvoAudioTrackDecode must hold */
} OrvoAudioTrack;

/* Opens track `index` of the reader; null when there is no such track, its
 * format names no known codec variant, or memory is short. */
FW_API OrvoAudioTrack* OrvoAudioTrackOpen(OrvoReader* reader, uint32_t index) FW_NOEXCEPT;
/* Decodes the track's sound in the current frame's packet into dest (at most
 * buffer_size bytes); returns the bytes written. */
FW_API uint32_t OrvoAudioTrackDecode(OrvoAudioTrack* track, void* dest) FW_NOEXCEPT;
FW_API void OrvoAudioTrackClose(OrvoAudioTrack* track) FW_NOEXCEPT;

/* Colour conversion. Surface types: 3 = 32-bit pixels (B, G, R, 0),
 * 5 = the same with alpha in byte 3 when an alpha plane is given. */
#define YUV_SURFACE_32 3u
#define YUV_SURFACE_32A 5u
#define YUV_NO_SIMD 0x40000u

FW_API void YUV_init(uint32_t type) FW_NOEXCEPT;
/* Converts a source rectangle of a plane set (luma, then the two chroma planes
 * of half the pitch and height) to 32-bit pixels at (x, y) of dest. */
FW_API void YUV_blit_32bpp(void* dest, int32_t x, int32_t y, int32_t pitch, const uint8_t* planes,
                           uint32_t src_x, uint32_t src_y, uint32_t src_width, uint32_t src_height,
                           uint32_t luma_pitch, uint32_t luma_height, const uint8_t* alpha,
                           uint32_t flags) FW_NOEXCEPT;
FW_API void YUV_blit_32abpp(void* dest, int32_t x, int32_t y, int32_t pitch, const uint8_t* planes,
                            uint32_t src_x, uint32_t src_y, uint32_t src_width, uint32_t src_height,
                            uint32_t luma_pitch, uint32_t luma_height, const uint8_t* alpha,
                            uint32_t flags) FW_NOEXCEPT;

FW_END_DECLS

#endif
