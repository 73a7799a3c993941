/* Sound sources: the sound of a WAVE file, a headerless PCM file, the sound
 * track of a Zembra, Orvo or AVI movie (also one appended to a program file),
 * or a list of such files, delivered as PCM at the rate, sample width and
 * channel count the caller asks for.
 *
 * Thread safety: a sound source belongs to one thread at a time; sources
 * share nothing, so different threads may use their own at once.
 * SFileCommandLine keeps no state. Messages go through the caller's callback
 * on the calling thread. */
#ifndef KVT_SOUND_H
#define KVT_SOUND_H

#include "fw_api.h"
#include "kvt_input.h"

FW_BEGIN_DECLS

/* SoundSource.kind */
#define SOUND_SOURCE_WAVE 1u /* WAVE file or headerless PCM */
#define SOUND_SOURCE_ZEMBRA 2u
#define SOUND_SOURCE_AVI 3u
#define SOUND_SOURCE_LIST 4u
#define SOUND_SOURCE_QUICKTIME 5u
#define SOUND_SOURCE_ORVO 6u

/* Raw format word of SFileOpen: rate << 3, plus these bits. */
#define SOUND_RAW_STEREO 1u
#define SOUND_RAW_16BIT 2u

struct SoundSourceState; /* the reader state, private to the library */

/* A sound source. Callers only read its fields. */
typedef struct SoundSource {
    char file_name[128];  /* the name opened (".wav" added when the caller gave no extension) */
    char type_name[128];  /* "Wave", "List", "AVI", "QuickTime", "Zembra" (a track chosen
                             automatically); empty for Orvo and a chosen Zembra track */
    uint32_t end_reached; /* 1 once no bytes are left */
    uint32_t output_rate; /* the delivered format */
    uint32_t output_bits;
    uint32_t output_channels;
    uint32_t output_frame_bytes;
    uint64_t output_frames_delivered;
    uint32_t input_rate; /* the format in the file (for lists: the delivered format) */
    uint32_t input_bits;
    uint32_t input_channels;
    uint32_t input_frame_bytes;
    uint64_t input_frames_read;
    uint32_t kind;         /* SOUND_SOURCE_* */
    uint64_t bytes_left;   /* input bytes of the selection still to deliver */
    uint64_t total_bytes;  /* input bytes of the whole selection */
    uint64_t output_bytes; /* bytes SFileGet delivers over the whole selection */
    uint32_t read_failed;  /* 1 once the input could not be read (the callback was told) */
    struct SoundSourceState* state;
} SoundSource;

/* Opens the sound of a file; null on failure (the callback, when given, was
 * told why). rate 0 keeps the input's; bits 8 or 16, else the input's;
 * channels 1 or 2, else the input's. start and end: milliseconds, or -n for
 * video frames of the movie (start: from frame n on; end: up to frame n); an
 * end below the start is ignored. track: the Zembra track 1..7 (0 the first
 * with sound), or the index of the Orvo or AVI sound track. raw_format: 0
 * reads the file's header; else the file is headerless PCM (rate << 3 |
 * SOUND_RAW_*) of which skip_low/skip_high (a 64-bit count) bytes are
 * skipped. */
FW_API SoundSource* SFileOpen(const char* name, uint32_t rate, uint32_t bits, uint32_t channels,
                              int32_t start, int32_t end, uint32_t track, uint32_t raw_format,
                              uint32_t skip_low, uint32_t skip_high, MessageCallback callback) FW_NOEXCEPT;
/* Writes up to `bytes` bytes of sound (whole sample frames) into buffer and
 * returns the bytes written: fewer only at the end of the sound or when the
 * input cannot be read (the callback is told). */
FW_API uint32_t SFileGet(SoundSource* source, void* buffer, uint32_t bytes) FW_NOEXCEPT;
/* Back to the start of the selection. */
FW_API void SFileReset(SoundSource* source) FW_NOEXCEPT;
FW_API void SFileClose(SoundSource* source) FW_NOEXCEPT;
/* Reads the sound switches off a command line (each pointer may be null):
 * /R rate, /B bits, /C channels, /S start, /E end, /T track, /Y raw layout
 * (1 8-bit mono, 2 8-bit stereo, 3 16-bit mono, 4 16-bit stereo) with /D its
 * rate (default 11025) and /K bytes to skip. Every switch read is removed. */
FW_API void SFileCommandLine(char* line, uint32_t* rate, uint32_t* bits, uint32_t* channels, int32_t* start,
                             int32_t* end, uint32_t* track, uint32_t* raw_format, uint64_t* skip) FW_NOEXCEPT;

FW_END_DECLS

#endif
