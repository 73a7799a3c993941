/* Switch lines, text, path and number helpers.
 *
 * Every function works on NUL-terminated 8-bit strings in caller buffers and
 * edits them in place; none keeps state between calls.
 *
 * Byte classes: bytes compare as signed 8-bit values. A blank is a byte from 1
 * to 32 or from 128 to 255; a word byte is a byte from 33 to 127.
 *
 * Switch lines: a switch is '/' and a letter (matched without case; pass the
 * letter in upper case). A '/' starts a switch only at the start of the line,
 * after a blank or right after a closing double quote, and never inside a
 * double-quoted span, so quoted file names such as "/tmp/a b.orv" are never
 * read as switches. Each reader removes the first switch that fits, from the
 * left, together with its value; what is left over are the file names.
 *
 * Output buffers: an item or value taken off a line is never longer than the
 * line, so a buffer as large as the line always fits. The ...N variants take
 * the buffer size and refuse (leave the line unchanged) what does not fit.
 * Path buffers hold KVT_MAX_PATH bytes; a path whose result would not fit is
 * left unchanged.
 *
 * Thread safety: as none of them keeps state, any thread may call any of
 * them at once on its own buffers. */
#ifndef KVT_STRINGS_H
#define KVT_STRINGS_H

#include "fw_api.h"

#define KVT_MAX_PATH 256

FW_BEGIN_DECLS

/* Window handle as passed with the /# switch (0: none). */
typedef intptr_t KVTWindow;

/* ---- Text -------------------------------------------------------------- */

/* Removes leading and trailing blanks. */
FW_API void Trim(char* s) FW_NOEXCEPT;
/* Same as Trim. */
FW_API void TrimAscii(char* s) FW_NOEXCEPT;
/* Removes leading blanks only. */
FW_API void TrimL(char* s) FW_NOEXCEPT;
/* Trim, then removes a leading and trailing double quote when both are there. */
FW_API void RemoveQuotes(char* s) FW_NOEXCEPT;

/* Takes the first word (a run of word bytes) off the line into item, with the
 * blanks and one ',' after it; the rest keeps no leading blanks. */
FW_API void GetAndRemoveFirst(char* item, char* line) FW_NOEXCEPT;
/* As GetAndRemoveFirst, but a word opening with '"' runs to the closing '"'
 * (item without the quotes, blanks at its ends removed; no ',' handling).
 * Without a closing quote the whole rest, quote included, is the item. The rest
 * of the line is trimmed at both ends. */
FW_API void GetAndRemoveFirstQuoted(char* item, char* line) FW_NOEXCEPT;
/* Sized form: when the item does not fit item_size bytes, item becomes empty,
 * the line is left unchanged and 0 is returned; otherwise 1. */
FW_API int32_t GetAndRemoveFirstQuotedN(char* item, uint32_t item_size, char* line) FW_NOEXCEPT;

/* ---- Switches ------------------------------------------------------------ */

/* Flag switch /L: fits when the byte after the letter is the end or a byte of
 * signed value 47 or less. Returns 1 and removes the two bytes, else 0. */
FW_API int32_t GetSwitch(char* line, int32_t letter) FW_NOEXCEPT;
/* Numeric switch /L12 or /L-3; returns the value (or def) and removes the
 * switch and its digits. */
FW_API int32_t GetSwitchNum(char* line, int32_t letter, int32_t def) FW_NOEXCEPT;
/* Text switch /Lword or /L"any text": value gets the text (def when missing).
 * Returns 1 when found. value must hold strlen(line) + 1 bytes and def. */
FW_API int32_t GetSwitchStr(char* line, int32_t letter, char* value, const char* def) FW_NOEXCEPT;
/* Sized form: a value that does not fit value_size bytes is refused (the switch
 * stays in the line and the scan goes on); def is copied when it fits. */
FW_API int32_t GetSwitchStrN(char* line, int32_t letter, char* value, uint32_t value_size,
                             const char* def) FW_NOEXCEPT;
/* Fraction switch /L29.97 or /L30000;1001; stores the defaults when missing. */
FW_API void GetSwitchFractional(char* line, int32_t letter, int32_t* numerator, uint32_t* denominator,
                                int32_t def_numerator, uint32_t def_denominator) FW_NOEXCEPT;
/* Applies every cancel switch /-X: earlier switches with the letter X are
 * removed with their values, then the /-X itself. */
FW_API void RemoveMinusSwitches(char* line) FW_NOEXCEPT;

/* ---- Numbers -------------------------------------------------------------- */

/* Reads a fraction ("29.97", "30000;1001", "-5;2"); returns the first byte not
 * consumed. The result is in lowest terms and the denominator is never 0. */
FW_API char* atofr(const char* text, int32_t* numerator, uint32_t* denominator) FW_NOEXCEPT;
/* Divides both by their greatest common divisor; nothing when either is 0. */
FW_API void GCDNums(uint32_t* a, uint32_t* b) FW_NOEXCEPT;
/* Decimal text of the value read as signed 32-bit; returns the NUL written.
 * buffer needs 12 bytes. */
FW_API char* U32toa(char* buffer, uint32_t value) FW_NOEXCEPT;
/* atoi. */
FW_API int32_t atoU32(const char* text) FW_NOEXCEPT;
/* strchr. */
FW_API char* findchar(const char* text, int32_t byte) FW_NOEXCEPT;
/* Duration in words ("1 minute 5 seconds"); buffer needs 32 bytes. */
FW_API char* GetElapsedTime(char* buffer, uint32_t milliseconds) FW_NOEXCEPT;
/* Decimal with ',' between groups of three digits; buffer needs 27 bytes. */
FW_API char* CommaNum(char* buffer, uint64_t value) FW_NOEXCEPT;
/* Frame-rate value (fps, or -ms, or -1/100000 s) to the frame duration in
 * 1/100000 s, at least 5; 0 stays 0. */
FW_API int32_t MakeFrameRate(int32_t value) FW_NOEXCEPT;

/* ---- Paths ('/' separates; there are no drive letters) --------------------- */

/* The last '.' of the final path component, or null. */
FW_API char* HasExtension(const char* name) FW_NOEXCEPT;
/* Trim; then appends '/' unless the path is empty or already ends in '/'. */
FW_API void AddBackslash(char* path) FW_NOEXCEPT;
/* Replaces the path by its absolute form ("." and ".." resolved by name). */
FW_API void ExpandFileName(char* path) FW_NOEXCEPT;
/* Expands the path like ExpandFileName and returns its first byte in upper
 * case ('/': there is no drive letter). */
FW_API int32_t GetDrive(char* path) FW_NOEXCEPT;
/* Normalises the path to its absolute form without a trailing '/' (except "/")
 * and tells whether it is a directory that can be entered. With stay set and a
 * directory, the process's current directory becomes that directory. */
FW_API int32_t IsDirectory(char* path, int32_t stay) FW_NOEXCEPT;
/* Replaces the path by the chosen pieces of its absolute form: drive (always
 * empty here), directory (with leading and trailing '/'), name, extension (with
 * its '.'). A directory has no name or extension pieces. */
FW_API void GetFilePieces(char* path, int32_t want_drive, int32_t want_directory, int32_t want_name,
                          int32_t want_extension) FW_NOEXCEPT;
/* out = directory + a 12-byte name spelled from the seed ("tBAAAAAA.AAA" for
 * the prefix "t" and seed 16). out holds KVT_MAX_PATH bytes; it is empty when
 * the result would not fit. */
FW_API char* GetTempName(char* out, const char* directory, const char* prefix, uint32_t seed) FW_NOEXCEPT;
/* Size of the file, 0 when it can't be opened. */
FW_API uint64_t kvtfilesize(const char* name) FW_NOEXCEPT;

/* ---- Prompts ---------------------------------------------------------------- */

/* 1 when the file may be written: absent, or the user allows it ("File <name>
 * exists, overwrite?", default No) through StatusAsk (use_dialog 0) or
 * KVTDialogAsk (otherwise). */
FW_API int32_t overwrite(const char* name, int32_t use_dialog) FW_NOEXCEPT;
/* 1 when the two names denote different files; otherwise shows "Output filename
 * must be different than the input filename." and returns 0. */
FW_API int32_t CheckForDup(const char* input, const char* output) FW_NOEXCEPT;
/* Sends a block of data to the owner (the front end that passed /#): one record
 * on standard output (see kvt_status.h). Returns 1 when sent, 0 when there is
 * no owner or the record can't be written. */
FW_API intptr_t CopyData(KVTWindow target, KVTWindow sender, uint32_t tag, uint32_t size,
                         const void* data) FW_NOEXCEPT;

FW_END_DECLS

#endif
