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
