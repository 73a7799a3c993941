/* KVTFile: a file with one optional buffer that serves both reading and
 * writing, 64-bit positions and a bit cursor, so that bit fields can be read
 * and written at any position of the byte stream.
 *
 * Multi-byte values are little-endian; bit fields are packed least significant
 * bit first. A null record pointer behaves as a closed file: every operation
 * does nothing and returns 0 (KVTFileAtEnd returns 1).
 *
 * Thread safety: a KVTFile belongs to one thread at a time; files share
 * nothing, so different threads may use their own at once. */
#ifndef KVT_FILE_H
#define KVT_FILE_H

#include "fw_api.h"

FW_BEGIN_DECLS

typedef struct KVTFile KVTFile;

/* Modes of KVTFileOpen. */
#define KVTFILE_READ 250
#define KVTFILE_READWRITE 251

/* ---- Opening and closing --------------------------------------------------
 * size: buffer size in bytes, its absolute value is used; 0 = unbuffered. The
 * buffer is allocated at the first read or write. name: at most 127 bytes
 * (longer names are refused). All return null on failure. */

/* Opens an existing file (mode KVTFILE_READ or KVTFILE_READWRITE) in reading
 * mode at position 0. Directories, pipes and sockets are refused. */
FW_API KVTFile* KVTFileOpen(int32_t size, const char* name, uint32_t mode) FW_NOEXCEPT;
/* Creates the file, or truncates an existing one, in writing mode at 0. */
FW_API KVTFile* KVTFileCreate(int32_t size, const char* name) FW_NOEXCEPT;
/* As KVTFileCreate; other processes may read the file while it is written. */
FW_API KVTFile* KVTFileCreateWithRead(int32_t size, const char* name) FW_NOEXCEPT;
/* Pads a partial byte with zero bits, writes out the buffer, closes and frees
 * the record. Returns 1 when every write of the file's life reached the
 * operating system and the close succeeded, else 0. */
FW_API uint32_t KVTFileClose(KVTFile* file) FW_NOEXCEPT;

/* ---- Position ------------------------------------------------------------- */

/* The byte that holds the next bit. */
FW_API uint64_t KVTFileGetPos(KVTFile* file) FW_NOEXCEPT;
/* Moves to pos and returns the previous position. Moving to the current
 * position keeps a partly consumed or waiting byte; any other move clears the
 * bit state (waiting bits are padded and written first). */
FW_API uint64_t KVTFileSetPos(KVTFile* file, uint64_t pos) FW_NOEXCEPT;
/* 1 when KVTFileSetPos(file, pos) would be served from the read buffer. */
FW_API uint32_t KVTFileIsInBuffer(KVTFile* file, uint64_t pos) FW_NOEXCEPT;
/* The larger of the file size and the current position (a file being written
 * grows before its buffer reaches the disk). */
FW_API uint64_t KVTFileSize(KVTFile* file) FW_NOEXCEPT;
/* 1 when the position is at or beyond the file size. */
FW_API uint32_t KVTFileAtEnd(KVTFile* file) FW_NOEXCEPT;
/* Bits of the current byte consumed (reading) or waiting (writing), 0 to 7. */
FW_API uint32_t KVTFileBitPos(KVTFile* file) FW_NOEXCEPT;
/* Writing: pads the waiting bits to a whole byte and emits it. Reading: drops
 * the rest of the current byte. */
FW_API void KVTFileByteAlign(KVTFile* file) FW_NOEXCEPT;
/* Byte-aligns, then moves forward to the next multiple of alignment, writing
 * zero bytes when that lies beyond the end of the file. Alignment 0 does
 * nothing. */
FW_API void KVTFileAlign(KVTFile* file, uint32_t alignment) FW_NOEXCEPT;
/* Writing: pads a partial byte and writes out the buffer; hard != 0 also
 * commits the data to the disk. Reading: clears the bit count. Returns 0 when
 * a write of this file has failed, else 1. */
FW_API_NODISCARD uint32_t KVTFileFlush(KVTFile* file, uint32_t hard) FW_NOEXCEPT;

/* ---- Reading ---------------------------------------------------------------
 * Each returns the number of bytes delivered, fewer at the end of the file. */

/* Bytes that follow the current byte, ignoring the bit state. */
FW_API uint32_t KVTFileGetNB(KVTFile* file, void* dest, uint32_t count) FW_NOEXCEPT;
/* Bytes that continue the bit stream. */
FW_API uint32_t KVTFileGet(KVTFile* file, void* dest, uint32_t count) FW_NOEXCEPT;
/* 1, 2 or 4 bytes of the bit stream as a little-endian value; missing bytes
 * at the end of the file read as 0. */
FW_API uint32_t KVTFileGet8(KVTFile* file) FW_NOEXCEPT;
FW_API uint32_t KVTFileGet16(KVTFile* file) FW_NOEXCEPT;
FW_API uint32_t KVTFileGet32(KVTFile* file) FW_NOEXCEPT;
/* The next count bits, first bit in bit 0. Count 0 reads nothing and returns
 * 0; other counts are taken as ((count - 1) mod 32) + 1. */
FW_API uint32_t KVTFileGetBits(KVTFile* file, uint32_t count) FW_NOEXCEPT;
/* Reads up to and including a line feed, at most size - 1 bytes, removes the
 * trailing line feeds and carriage returns and terminates the string. Returns
 * buffer; the line is empty at the end of the file. */
FW_API char* KVTFileGetLine(KVTFile* file, char* buffer, uint32_t size) FW_NOEXCEPT;

/* ---- Writing ---------------------------------------------------------------
 * Each returns the number of bytes accepted; a short count means the write
 * failed. */

/* Bytes at the byte position, ignoring waiting bits. */
FW_API uint32_t KVTFilePutNB(KVTFile* file, const void* source, uint32_t count) FW_NOEXCEPT;
/* Bytes merged into the bit stream. */
FW_API uint32_t KVTFilePut(KVTFile* file, const void* source, uint32_t count) FW_NOEXCEPT;
/* 1, 2 or 4 bytes of value, little-endian, into the bit stream; return value. */
FW_API uint32_t KVTFilePut8(KVTFile* file, uint32_t value) FW_NOEXCEPT;
FW_API uint32_t KVTFilePut16(KVTFile* file, uint32_t value) FW_NOEXCEPT;
FW_API uint32_t KVTFilePut32(KVTFile* file, uint32_t value) FW_NOEXCEPT;
/* The low count bits of value, bit 0 first; count as for KVTFileGetBits. */
FW_API void KVTFilePutBits(KVTFile* file, uint32_t value, uint32_t count) FW_NOEXCEPT;

/* ---- Names, times, erase and rename ------------------------------------------ */

/* Copies the name given at open into dest (128 bytes) when dest is not null;
 * returns the stored name. */
FW_API const char* KVTFileGetName(KVTFile* file, char* dest) FW_NOEXCEPT;
/* Upper 32 bits of the last-write time in 100-nanosecond units since
 * 1601-01-01 UTC. */
FW_API uint32_t KVTFileGetTime(KVTFile* file) FW_NOEXCEPT;
/* Writes out pending data as KVTFileFlush does, then sets the access and
 * modification times to time * 2^32 of those units. Returns 1 on success. */
FW_API uint32_t KVTFileSetTime(KVTFile* file, uint32_t time) FW_NOEXCEPT;
/* Deletes a file: 0 deleted, 1 the file did not exist, 2 other failure. */
FW_API uint32_t KVTFileErase(const char* name) FW_NOEXCEPT;
/* Moves old_name to new_name (note the order). An existing new_name is not
 * replaced. 0 done, 1 old_name did not exist, 2 other failure. */
FW_API_NODISCARD uint32_t KVTFileRename(const char* new_name, const char* old_name) FW_NOEXCEPT;

FW_END_DECLS

#endif
