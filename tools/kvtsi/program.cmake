# kvtsi reports the kernels the suite chooses and times the encoder and the
# decoder, so it is built from the internal objects (like the tests) rather
# than the shared libraries, and asks each outside library its version.
file(GLOB FW_KVTSI_SOURCES CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/*.cpp ${PROJECT_SOURCE_DIR}/tools/common/*.cpp)
add_executable(kvtsi ${FW_KVTSI_SOURCES})
fw_target_defaults(kvtsi)
target_include_directories(kvtsi PRIVATE ${PROJECT_SOURCE_DIR}/tools/common)
find_path(FW_XVID_INCLUDE xvid.h REQUIRED)
find_path(FW_JCONFIG_INCLUDE jconfig.h PATH_SUFFIXES x86_64-linux-gnu REQUIRED)
target_include_directories(kvtsi SYSTEM PRIVATE ${FW_GIF_INCLUDE} ${FW_XVID_INCLUDE} ${FW_JCONFIG_INCLUDE})
find_package(PkgConfig REQUIRED)
if(NOT TARGET PkgConfig::FW_SDL2)
  pkg_check_modules(FW_SDL2 REQUIRED IMPORTED_TARGET GLOBAL sdl2)
endif()
target_link_libraries(kvtsi PRIVATE fw_internal Threads::Threads PkgConfig::FW_SDL2)
set_target_properties(kvtsi PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/bin)
