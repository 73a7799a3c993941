# The programs link kvtutil's C interface only: zemb builds its own copy of
# the Zembra compressor (kvtutil/output/zembra), the writer under it and the
# colour reduction. Tests of the program link these through fw_internal.
if(FW_TOOL_TARGET STREQUAL "zemb")
  target_sources(${FW_TOOL_TARGET} PRIVATE
    ${PROJECT_SOURCE_DIR}/kvtutil/output/zembra/block_choice.cpp
    ${PROJECT_SOURCE_DIR}/kvtutil/output/zembra/movie_encoder.cpp
    ${PROJECT_SOURCE_DIR}/kvtutil/zembra/writer/palette_coder.cpp
    ${PROJECT_SOURCE_DIR}/kvtutil/zembra/writer/picture_coder.cpp
    ${PROJECT_SOURCE_DIR}/kvtutil/output/zembra/scene_palettes.cpp
    ${PROJECT_SOURCE_DIR}/kvtutil/zembra/writer/zembra_writer.cpp
    ${PROJECT_SOURCE_DIR}/kvtutil/zembra/run_table.cpp
    ${PROJECT_SOURCE_DIR}/kvtutil/audio/delta_coding.cpp
    ${PROJECT_SOURCE_DIR}/kvtutil/input/palette/colour_reduction.cpp)
  target_include_directories(${FW_TOOL_TARGET} PRIVATE ${PROJECT_SOURCE_DIR})
endif()
