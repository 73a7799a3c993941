# The programs link kvtutil's C interface only: zembmix builds its own copy of
# the Zembra layout code (tests link it through fw_internal already).
if(FW_TOOL_TARGET STREQUAL "zembmix")
  target_sources(${FW_TOOL_TARGET} PRIVATE ${PROJECT_SOURCE_DIR}/kvtutil/zembra/writer/zembra_layout.cpp)
  target_include_directories(${FW_TOOL_TARGET} PRIVATE ${PROJECT_SOURCE_DIR})
endif()
