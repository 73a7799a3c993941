# Outside libraries behind kvtutil's adapters (each one used by one adapter
# file of kvtutil/input/still/).
find_package(PkgConfig REQUIRED)
pkg_check_modules(FW_PNG REQUIRED IMPORTED_TARGET GLOBAL libpng)
pkg_check_modules(FW_TURBOJPEG REQUIRED IMPORTED_TARGET GLOBAL libturbojpeg)
pkg_check_modules(FW_TIFF REQUIRED IMPORTED_TARGET GLOBAL libtiff-4)
find_library(FW_GIF_LIBRARY gif REQUIRED)
find_path(FW_GIF_INCLUDE gif_lib.h REQUIRED)
target_include_directories(kvtutil_obj SYSTEM PRIVATE ${FW_GIF_INCLUDE})
target_link_libraries(kvtutil_obj PRIVATE PkgConfig::FW_PNG PkgConfig::FW_TURBOJPEG PkgConfig::FW_TIFF)
set(FW_KVTUTIL_LIBS PkgConfig::FW_PNG PkgConfig::FW_TURBOJPEG PkgConfig::FW_TIFF ${FW_GIF_LIBRARY}
  CACHE INTERNAL "Outside libraries linked into kvtutil")
# H.264 (OpenH264), used by kvtutil/input/video/h264_adapter.cpp only.
pkg_check_modules(FW_OPENH264 REQUIRED IMPORTED_TARGET GLOBAL openh264)
target_link_libraries(kvtutil_obj PRIVATE PkgConfig::FW_OPENH264)
set(FW_KVTUTIL_LIBS ${FW_KVTUTIL_LIBS} PkgConfig::FW_OPENH264 CACHE INTERNAL "Outside libraries linked into kvtutil")
# Sound in movies: AAC (libfaad2) in kvtutil/input/sound/aac_adapter.cpp,
# MPEG audio (libmpg123) in kvtutil/input/sound/mpeg_audio_adapter.cpp.
pkg_check_modules(FW_FAAD REQUIRED IMPORTED_TARGET GLOBAL faad2)
pkg_check_modules(FW_MPG123 REQUIRED IMPORTED_TARGET GLOBAL libmpg123)
target_link_libraries(kvtutil_obj PRIVATE PkgConfig::FW_FAAD PkgConfig::FW_MPG123)
set(FW_KVTUTIL_LIBS ${FW_KVTUTIL_LIBS} PkgConfig::FW_FAAD PkgConfig::FW_MPG123 CACHE INTERNAL "Outside libraries linked into kvtutil")
# HEVC (libde265) in kvtutil/input/video/hevc_adapter.cpp, AV1 (dav1d) in
# kvtutil/input/video/av1_adapter.cpp.
pkg_check_modules(FW_DE265 REQUIRED IMPORTED_TARGET GLOBAL libde265)
pkg_check_modules(FW_DAV1D REQUIRED IMPORTED_TARGET GLOBAL dav1d)
target_link_libraries(kvtutil_obj PRIVATE PkgConfig::FW_DE265 PkgConfig::FW_DAV1D)
set(FW_KVTUTIL_LIBS ${FW_KVTUTIL_LIBS} PkgConfig::FW_DE265 PkgConfig::FW_DAV1D CACHE INTERNAL "Outside libraries linked into kvtutil")
# MPEG-4 Visual (xvidcore) in kvtutil/input/video/mpeg4_adapter.cpp.
find_library(FW_XVID_LIBRARY xvidcore REQUIRED)
target_link_libraries(kvtutil_obj PRIVATE ${FW_XVID_LIBRARY})
set(FW_KVTUTIL_LIBS ${FW_KVTUTIL_LIBS} ${FW_XVID_LIBRARY} CACHE INTERNAL "Outside libraries linked into kvtutil")
