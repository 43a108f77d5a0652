# Included by the checks that build vdtunreg.exe from a copy of the source.

# Copies the source tree (without .git and build/) to SOURCE.
function(copy_source from source)
  file(COPY "${from}/" DESTINATION "${source}"
    PATTERN ".git" EXCLUDE
    PATTERN "build" EXCLUDE)
endfunction()

# Configures SOURCE in SOURCE/build if it is not yet, as the "windows" preset
# does, and builds vdtunreg.exe there (or, with ALL, everything); stops the
# check with the build's output if either fails.
function(build_vdtunreg source)
  set(target --target vdtunreg)
  if(ARGV1 STREQUAL "ALL")
    set(target "")
  endif()
  set(build "${source}/build")
  set(status 0)
  if(NOT EXISTS "${build}/CMakeCache.txt")
    execute_process(
      COMMAND ${CMAKE_COMMAND} -S "${source}" -B "${build}" -G "${GENERATOR}"
        --toolchain "${TOOLCHAIN}" -DCMAKE_BUILD_TYPE=MinSizeRel
      OUTPUT_VARIABLE output ERROR_VARIABLE output RESULT_VARIABLE status)
  endif()
  if(status EQUAL 0)
    execute_process(COMMAND ${CMAKE_COMMAND} --build "${build}" ${target}
      OUTPUT_VARIABLE output ERROR_VARIABLE output RESULT_VARIABLE status)
  endif()
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "cannot build in ${source}:\n${output}")
  endif()
endfunction()
