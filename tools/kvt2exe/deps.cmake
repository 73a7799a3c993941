# kvt2exe checks the player switches with the player's own reader, and copies
# the player that lives beside it (built with it).
target_sources(${FW_TOOL_TARGET} PRIVATE ${PROJECT_SOURCE_DIR}/tools/orvoplay/options.cpp)
if(TARGET orvoplay-static AND FW_TOOL_TARGET STREQUAL "kvt2exe")
  add_dependencies(kvt2exe orvoplay-static)
endif()
