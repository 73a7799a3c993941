/* Status line, questions, dialog runner and log.
 *
 * kvtutil draws no windows. The status services and the dialog runner talk to
 * the user in one of three ways, chosen when StatusInit or KVTDialogInit is
 * called:
 *
 *   - front end: an owner was given (the number passed with /#). Every event is
 *     one record on standard output and answers come back on standard input
 *     (format below);
 *   - terminal: standard error is a terminal. One status line redrawn in place,
 *     with a progress bar, rate and time left when StatusProgress gives the
 *     fraction; questions are asked on the terminal; Ctrl-C while a status
 *     line or dialog is up asks "Do you want to cancel?" at the next
 *     StatusCheck (a second Ctrl-C before that ends the process as usual);
 *   - plain: no terminal. Messages and status lines go to standard error (status
 *     lines at most about once a second, the last one always), questions take
 *     their default answer and nothing waits.
 *
 * Front-end records (standard output): one line each, fields separated by a
 * tab, ended by '\n'. In text fields '\\', tab, newline and carriage return
 * are written as \\ \t \n \r and other bytes below 32 (and 127) as \xHH.
 *
 *   open      <caption> <subtitle>        status opened (not shown yet)
 *   show      <caption> <subtitle>        status shown (first status text)
 *   status    <text>                      new status text
 *   progress  <done> <total> <text>       status text with a known fraction
 *   message   info|error <caption> <text>
 *   ask       <buttons> <default> <caption> <text>
 *             buttons: yesno, yesnocancel, ok, okcancel;
 *             default: yes, no, ok or cancel. The tool waits for the answer.
 *   summary   <text>                      the run's summary (data tag 4660)
 *   data      <tag> <text>                CopyData with any other tag
 *   close     <wait>                      status closed; wait 1: show "Done"
 *   dialog    <caption>                   the dialog runner started
 *   done      <caption>                   the job finished; caption ends
 *                                         " - Done!"
 *   end                                   the dialog runner ended
 *
 * Front-end lines (standard input), one per line:
 *
 *   answer <tab> yes|no|ok|cancel         the answer to the pending "ask"
 *   cancel                                the Cancel button
 *   close                                 the window's close box
 *
 * An answer the question does not offer, or the end of standard input, gives
 * the question's default answer.
 *
 * Thread safety: the status and the dialog runner are one per process. The
 * status functions, questions and messages share that one status without a
 * lock of their own: call them from one thread at a time (in a tool, the thread
 * doing the work). The dialog runner's setters (KVTDialogSetCaption, ...SetFilter,
 * ...SetTimer) take the runner's lock and may be called from any thread. Output
 * records and terminal drawing are serialised, so lines never interleave.
 * LogString may be called from any thread. */
#ifndef KVT_STATUS_H
#define KVT_STATUS_H

#include "fw_api.h"
#include "kvt_strings.h"

FW_BEGIN_DECLS

/* Data tag of the status summary sent to the owner. */
#define KVT_STATUS_SUMMARY_TAG 4660

typedef void (*StatusCancelCallback)(void);

/* Remembers the module (unused here), the owner (0: none) and the never-wait
 * flag, and picks the presentation. Returns instance. */
FW_API void* StatusInit(void* instance, KVTWindow owner, int32_t never_wait) FW_NOEXCEPT;
/* Opens the (hidden) status with a caption and a subtitle; the status text
 * starts as "Loading...". Returns 1. */
FW_API int32_t StatusOpen(const char* caption, const char* subtitle, StatusCancelCallback cancel) FW_NOEXCEPT;
/* Shows the status on first use and sets its text (at most 255 bytes). Returns
 * StatusCheck's result, 0 when the status isn't open. */
FW_API int32_t StatusSet(const char* text) FW_NOEXCEPT;
/* StatusSet with a known fraction done / total (same units, total > 0): the
 * terminal draws a progress bar with the rate and the time left. */
FW_API int32_t StatusProgress(const char* text, uint64_t done, uint64_t total) FW_NOEXCEPT;
/* Handles what the user did meanwhile (Ctrl-C, front-end cancel and close).
 * Returns non-zero, and forgets the status, when the user confirmed closing
 * it (Ctrl-C or the close box answered Yes); otherwise 0. */
FW_API int32_t StatusCheck(void) FW_NOEXCEPT;
/* Message with the status caption; error when the low byte of is_error is
 * non-zero. Returns StatusCheck(). */
FW_API int32_t StatusMessage(const char* text, int32_t is_error) FW_NOEXCEPT;
FW_API int32_t StatusMessageTitle(const char* text, const char* caption, int32_t is_error) FW_NOEXCEPT;
/* Yes/no question (No is the default when the low byte of default_no is
 * non-zero). The question and " Yes." or " No." become the status text.
 * Returns 1 for Yes. */
FW_API uint8_t StatusAsk(const char* question, int32_t default_no) FW_NOEXCEPT;
/* Asks "Do you want to cancel?" (default No) unless already cancelled. On Yes
 * the cancelled flag is set and the cancel callback is called. Returns the
 * cancelled flag. */
FW_API int32_t StatusDoCancel(void) FW_NOEXCEPT;
/* A handle for the status while it is shown, otherwise the owner. */
FW_API KVTWindow StatusGetHWND(void) FW_NOEXCEPT;
/* Sends the summary (caption " - " subtitle "\r\n  " status text) to the owner,
 * then, on a terminal with wait set and never-wait clear, waits for "Done"
 * (Enter). Returns 1 when a status had been opened, else 0. */
FW_API int32_t StatusClose(int32_t wait) FW_NOEXCEPT;

/* ---- Dialog runner ----------------------------------------------------------- */

typedef int32_t (*KVTDialogWorker)(intptr_t value, KVTWindow dialog);
typedef int32_t (*KVTDialogCommand)(KVTWindow dialog, int32_t command);
typedef int32_t (*KVTDialogFilter)(KVTWindow dialog, uint32_t message, uintptr_t wparam, intptr_t lparam);
typedef void (*KVTDialogTimerCallback)(KVTWindow dialog);

/* Caption of the next dialog (the program's name when never set). */
FW_API void KVTDialogSetCaption(const char* caption) FW_NOEXCEPT;
/* Runs worker(value, dialog) on its own thread and returns its result. While it
 * runs, Ctrl-C or the front end's close or cancel call command(dialog, 2); a
 * zero result from the Cancel command ends the dialog once the worker is done.
 * A worker result of 0 keeps the dialog up with " - Done!" added to its caption
 * (on a terminal until Enter); a non-zero result closes it at once. Shows
 * "Couldn't create window." and returns 0 when the worker can't be started. */
FW_API int32_t KVTDialogInit(void* instance, KVTWindow owner, intptr_t value, int32_t show,
                             int32_t auto_close, KVTDialogWorker worker,
                             KVTDialogCommand command) FW_NOEXCEPT;
/* Question with the dialog's caption: flags 32..63 give Yes/No/Cancel, others
 * Yes/No; default button second when (flags & 31) == 0, third when 2, else
 * first. Returns 1 for Yes, 0 for No, 2 otherwise. */
FW_API int32_t KVTDialogAsk(const char* text, int32_t flags) FW_NOEXCEPT;
/* Message: flags 32..63 give OK/Cancel, others OK; Cancel is the default when
 * (flags & 31) == 2. Returns 0 for OK, 2 otherwise. */
FW_API int32_t KVTDialogMessage(const char* text, int32_t flags) FW_NOEXCEPT;
/* Kept for callers written for window messages: there are none here, so
 * the filter is stored and never called. */
FW_API void KVTDialogSetFilter(KVTDialogFilter filter) FW_NOEXCEPT;
/* Calls callback(dialog) every milliseconds on the runner's thread while the
 * dialog is up; 0 stops it. */
FW_API void KVTDialogSetTimer(KVTDialogTimerCallback callback, uint32_t milliseconds) FW_NOEXCEPT;

/* ---- Log --------------------------------------------------------------------- */

/* Appends the text's bytes (no line end added) to the file, creating it. */
FW_API void LogString(const char* name, const char* text) FW_NOEXCEPT;

FW_END_DECLS

#endif
