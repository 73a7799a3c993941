# SDL2 shows the player's window and plays its sound; only sdl_view.cpp and
# sdl_sound.cpp use it.
find_package(PkgConfig REQUIRED)
if(NOT TARGET PkgConfig::FW_SDL2)
  pkg_check_modules(FW_SDL2 REQUIRED IMPORTED_TARGET GLOBAL sdl2)
endif()
target_link_libraries(${FW_TOOL_TARGET} PRIVATE PkgConfig::FW_SDL2)
