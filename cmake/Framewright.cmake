# Shared build settings: warnings, sanitizers, per-file SIMD flags.

set(FW_WARNINGS -Wall -Wextra -Werror)

if(FW_SANITIZE)
  add_compile_options(-fsanitize=${FW_SANITIZE} -fno-omit-frame-pointer -fno-sanitize-recover=all)
  add_link_options(-fsanitize=${FW_SANITIZE})
endif()

# Project code gets warnings-as-errors; third-party headers come in as system headers.
function(fw_target_defaults target)
  target_compile_options(${target} PRIVATE ${FW_WARNINGS})
  target_include_directories(${target} PRIVATE ${PROJECT_SOURCE_DIR} ${PROJECT_SOURCE_DIR}/include)
endfunction()

# SIMD kernels live in files named after their instruction set; the rest of the
# code stays at the SSE2 baseline and picks a kernel at run time.
function(fw_simd_flags)
  foreach(src IN LISTS ARGN)
    if(src MATCHES "_avx2\\.cpp$")
      set_source_files_properties(${src} PROPERTIES COMPILE_OPTIONS "-mavx2;-mfma;-mbmi2")
    elseif(src MATCHES "_sse41\\.cpp$")
      set_source_files_properties(${src} PROPERTIES COMPILE_OPTIONS "-msse4.1")
    elseif(src MATCHES "_ssse3\\.cpp$")
      set_source_files_properties(${src} PROPERTIES COMPILE_OPTIONS "-mssse3")
    endif()
  endforeach()
endfunction()

# Collects the sources of one module directory (every .cpp below it).
function(fw_glob_sources out dir)
  file(GLOB_RECURSE srcs CONFIGURE_DEPENDS ${dir}/*.cpp ${dir}/*.c)
  if(NOT srcs)
    # A module without code yet still has to be a valid target.
    set(srcs ${PROJECT_SOURCE_DIR}/cmake/empty.cpp)
  endif()
  fw_simd_flags(${srcs})
  set(${out} ${srcs} PARENT_SCOPE)
endfunction()

if(FW_BUILD_FUZZ)
  # Coverage instrumentation for all project code; the targets add the fuzzer main.
  add_compile_options(-fsanitize=fuzzer-no-link)
endif()
