/* The image kit: information queries and loaders for BMP, GIF, JPEG, PCX, PNG,
 * TGA and TIFF stills, and the pictures they load into.
 *
 * Thread safety: every function works on the caller's records only and
 * keeps no state between calls, so any thread may call any of them at once
 * (a picture belongs to one thread at a time). The TIFF functions switch off
 * libtiff's process-wide message handlers, always to the same value. */
#ifndef KVT_IMAGEKIT_H
#define KVT_IMAGEKIT_H

#include "fw_api.h"

FW_BEGIN_DECLS

/* Results of the kit's functions. */
#define IMAGEKIT_OK 0
#define IMAGEKIT_NO_FILE (-1)    /* the file can't be opened or read */
#define IMAGEKIT_BAD_FORMAT (-2) /* not this format, or damaged */
#define IMAGEKIT_TOO_LARGE (-3)  /* the picture is larger than the kit takes */
#define IMAGEKIT_NO_MEMORY (-4)
#define IMAGEKIT_BAD_PICTURE (-5) /* the picture given does not fit the file */
#define IMAGEKIT_UNSUPPORTED (-6) /* a variant of the format the kit does not read */

/* Largest picture the kit reads: each side, and the area. */
#define IMAGEKIT_MAX_SIDE 16384u
#define IMAGEKIT_MAX_PIXELS (8192u * 8192u)

/* What an information query reports. */
typedef struct ImageInfo {
    uint32_t width, height;
    uint32_t bits;           /* bits per pixel as stored (all samples) */
    uint32_t colours;        /* palette entries stored (0: none) */
    uint32_t compression;    /* TIFF: the compression tag; others 0 */
    uint32_t samples;        /* samples per pixel */
    uint32_t photometric;    /* TIFF: the photometric interpretation; others 0 */
    uint32_t attribute_bits; /* TGA: alpha bits per pixel; others 0 */
    int32_t frame_type;      /* JPEG: the SOF number (0 baseline, 2 progressive, ...); -1 other formats */
} ImageInfo;

/* A picture: rows top row first, `pitch` bytes apart. 8-bit pictures index
 * `palette` (R, G, B per entry); 24-bit pixels are blue, green, red; 32-bit
 * ones blue, green, red, alpha. */
typedef struct ImageDescriptor {
    uint8_t* pixels;
    uint32_t width, height;
    uint32_t bits; /* 8, 24 or 32 */
    uint32_t pitch;
    uint32_t colours; /* palette entries in use */
    uint8_t palette[768];
} ImageDescriptor;

/* Allocates a cleared picture (bits 8, 24 or 32); frees with freeimage. */
FW_API_NODISCARD int32_t allocimage(ImageDescriptor* picture, uint32_t width, uint32_t height,
                                    uint32_t bits) FW_NOEXCEPT;
FW_API void freeimage(ImageDescriptor* picture) FW_NOEXCEPT;
/* 8-bit picture to a 24-bit one of the same size (allocated by the caller). */
FW_API_NODISCARD int32_t convertpaltorgb(const ImageDescriptor* source, ImageDescriptor* dest) FW_NOEXCEPT;

/* Information queries. */
FW_API_NODISCARD int32_t bmpinfo(const char* name, ImageInfo* info) FW_NOEXCEPT;
FW_API_NODISCARD int32_t gifinfo(const char* name, ImageInfo* info) FW_NOEXCEPT;
FW_API_NODISCARD int32_t jpeginfo(const char* name, ImageInfo* info) FW_NOEXCEPT;
FW_API_NODISCARD int32_t pcxinfo(const char* name, ImageInfo* info) FW_NOEXCEPT;
FW_API_NODISCARD int32_t pnginfo(const char* name, ImageInfo* info) FW_NOEXCEPT;
FW_API_NODISCARD int32_t tgainfo(const char* name, ImageInfo* info) FW_NOEXCEPT;
FW_API_NODISCARD int32_t tiffinfo(const char* name, ImageInfo* info) FW_NOEXCEPT;

/* Loaders: the file's picture goes into the top-left corner of `picture`,
 * which must be at least as large. An 8-bit picture takes only files of 256
 * colours or fewer (their palette is copied); a 24- or 32-bit picture takes
 * every file (alpha 255 where the file has none). */
FW_API_NODISCARD int32_t loadbmp(const char* name, ImageDescriptor* picture) FW_NOEXCEPT;
FW_API_NODISCARD int32_t loadgif(const char* name, ImageDescriptor* picture) FW_NOEXCEPT;
FW_API_NODISCARD int32_t loadjpg(const char* name, ImageDescriptor* picture) FW_NOEXCEPT;
FW_API_NODISCARD int32_t loadpcx(const char* name, ImageDescriptor* picture) FW_NOEXCEPT;
FW_API_NODISCARD int32_t loadpng(const char* name, ImageDescriptor* picture) FW_NOEXCEPT;
FW_API_NODISCARD int32_t loadtga(const char* name, ImageDescriptor* picture) FW_NOEXCEPT;
FW_API_NODISCARD int32_t loadtif(const char* name, ImageDescriptor* picture) FW_NOEXCEPT;
/* As loadtga and loadtif, also filling the 8-bit `alpha` picture with the
 * file's alpha channel (255 where there is none). */
FW_API_NODISCARD int32_t loadtgawithalpha(const char* name, ImageDescriptor* picture,
                                          ImageDescriptor* alpha) FW_NOEXCEPT;
FW_API_NODISCARD int32_t loadtifwithalpha(const char* name, ImageDescriptor* picture,
                                          ImageDescriptor* alpha) FW_NOEXCEPT;

FW_END_DECLS

#endif
