/* Export and calling conventions shared by the public headers of Framewright. */
#ifndef FW_API_H
#define FW_API_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
#define FW_EXTERN_C extern "C"
#define FW_BEGIN_DECLS extern "C" {
#define FW_END_DECLS }
#else
#define FW_EXTERN_C
#define FW_BEGIN_DECLS
#define FW_END_DECLS
#endif

/* Every exported function is declared with FW_API; everything else in the
 * libraries has hidden visibility. */
#define FW_API FW_EXTERN_C __attribute__((visibility("default")))

/* An export whose result says whether it worked: C++ callers that drop the
 * result get a warning. C sees a plain FW_API. */
#ifdef __cplusplus
#define FW_API_NODISCARD FW_EXTERN_C [[nodiscard]] __attribute__((visibility("default")))
#else
#define FW_API_NODISCARD FW_API
#endif

/* Exported functions never let an exception out: declared and defined with
 * FW_NOEXCEPT; one whose work may throw is a function-try-block whose handler
 * returns its failure value. */
#ifdef __cplusplus
#define FW_NOEXCEPT noexcept
#else
#define FW_NOEXCEPT
#endif

#endif
