# The player inside programs made by kvt2exe: orvoplay's code with every
# library of ours linked in (the internal objects, not the shared libraries),
# so that a compiled program runs on its own; system libraries such as SDL2
# stay shared.
file(GLOB FW_EMBEDDED_PLAYER_SOURCES CONFIGURE_DEPENDS
  ${PROJECT_SOURCE_DIR}/tools/orvoplay/*.cpp ${PROJECT_SOURCE_DIR}/tools/common/*.cpp)
list(FILTER FW_EMBEDDED_PLAYER_SOURCES EXCLUDE REGEX "/orvoplay/main\\.cpp$")
add_executable(orvoplay-static ${CMAKE_CURRENT_LIST_DIR}/main.cpp ${FW_EMBEDDED_PLAYER_SOURCES})
fw_target_defaults(orvoplay-static)
target_include_directories(orvoplay-static PRIVATE ${PROJECT_SOURCE_DIR}/tools/common
  ${PROJECT_SOURCE_DIR}/tools/orvoplay)
target_link_libraries(orvoplay-static PRIVATE fw_internal Threads::Threads)
set_target_properties(orvoplay-static PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/bin)
set(FW_TOOL_TARGET orvoplay-static)
include(${PROJECT_SOURCE_DIR}/tools/orvoplay/deps.cmake)
