// Asking each outside library for its version.
#include "library_versions.h"

#include <SDL.h>
#include <dav1d/dav1d.h>
#include <gif_lib.h>
#include <jconfig.h>
#include <libde265/de265.h>
#include <mpg123.h>
#include <neaacdec.h>
#include <png.h>
#include <tiffio.h>
#include <wels/codec_api.h>
#include <xvid.h>

#include <cstdio>

namespace fw::kvtsi {

namespace {

std::string dotted(unsigned a, unsigned b, unsigned c) {
    // Room for three unsigned values of up to ten digits each, two dots and the terminating zero,
    // so the text is never cut.
    char text[48];
    std::snprintf(text, sizeof text, "%u.%u.%u", a, b, c);
    return text;
}

// The first line of libtiff's banner ("LIBTIFF, Version 4.5.0").
std::string tiff_version() {
    std::string v = TIFFGetVersion();
    const size_t at = v.find("Version ");
    // Skips the eight characters of "Version "; a banner without that word is kept from its start.
    if (at != std::string::npos) v = v.substr(at + 8);
    // Without a newline, find gives npos and substr keeps the rest of the text.
    return v.substr(0, v.find('\n'));
}

std::string xvid_version() {
    xvid_gbl_info_t info{};
    // The structure's version is set to the one the headers describe before the call; the library
    // reports its own in actual_version.
    info.version = XVID_VERSION;
    if (xvid_global(nullptr, XVID_GBL_INFO, &info, nullptr) < 0) return "unknown";
    return dotted(XVID_VERSION_MAJOR(info.actual_version), XVID_VERSION_MINOR(info.actual_version),
                  XVID_VERSION_PATCH(info.actual_version));
}

std::string faad_version() {
    char* id = nullptr;
    char* copyright = nullptr;
    NeAACDecGetVersion(&id, &copyright);
    // A null identifier gives "unknown".
    return id ? id : "unknown";
}

std::string sdl_version() {
    SDL_version v;
    SDL_GetVersion(&v);
    return dotted(v.major, v.minor, v.patch);
}

std::string openh264_version() {
    const OpenH264Version v = WelsGetCodecVersion();
    return dotted(v.uMajor, v.uMinor, v.uRevision);
}

}  // namespace

// The run-time queries describe the library actually loaded, while the "(built with)" entries come
// from header macros fixed at compile time. LIBJPEG_TURBO_VERSION_NUMBER packs major, minor and
// patch as three-digit decimal groups, split by dividing by 1000000, by 1000 modulo 1000, and
// modulo 1000.
std::vector<LibraryVersion> library_versions() {
    return {
        {"libjpeg-turbo", "(built with) " + dotted(LIBJPEG_TURBO_VERSION_NUMBER / 1000000,
                                                   LIBJPEG_TURBO_VERSION_NUMBER / 1000 % 1000,
                                                   LIBJPEG_TURBO_VERSION_NUMBER % 1000)},
        {"libpng", png_get_libpng_ver(nullptr)},
        {"libtiff", tiff_version()},
        {"giflib", "(built with) " + dotted(GIFLIB_MAJOR, GIFLIB_MINOR, GIFLIB_RELEASE)},
        {"OpenH264", openh264_version()},
        {"libde265", de265_get_version()},
        {"dav1d", dav1d_version()},
        {"xvidcore", xvid_version()},
        {"faad2", faad_version()},
        {"mpg123", "(built with) API " + std::to_string(MPG123_API_VERSION)},
        {"SDL2", sdl_version()},
    };
}

}  // namespace fw::kvtsi
