# Builds vdtunreg.exe twice from scratch, from two copies of the source in
# two unlike folders, and checks that both builds, and the one that ships,
# are the same bytes.
#   cmake -DSOURCE_DIR=... -DWORK_DIR=... -DTOOLCHAIN=... -DGENERATOR=...
#         -DSHIPPED=<vdtunreg.exe> -P reproducible.cmake

cmake_minimum_required(VERSION 3.25)

file(REMOVE_RECURSE "${WORK_DIR}")
set(builds "")
foreach(folder "first/vdtunreg" "second copy/deeper/elsewhere")
  set(source "${WORK_DIR}/${folder}")
  file(COPY "${SOURCE_DIR}/" DESTINATION "${source}"
    PATTERN ".git" EXCLUDE
    PATTERN "build" EXCLUDE)
  execute_process(
    COMMAND ${CMAKE_COMMAND} -S "${source}" -B "${source}/build" -G "${GENERATOR}"
      --toolchain "${TOOLCHAIN}" -DCMAKE_BUILD_TYPE=MinSizeRel
    COMMAND_ECHO NONE OUTPUT_VARIABLE output ERROR_VARIABLE output RESULT_VARIABLE status)
  if(status EQUAL 0)
    execute_process(COMMAND ${CMAKE_COMMAND} --build "${source}/build" --target vdtunreg
      OUTPUT_VARIABLE output ERROR_VARIABLE output RESULT_VARIABLE status)
  endif()
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "cannot build in ${source}:\n${output}")
  endif()
  list(APPEND builds "${source}/build/vdtunreg.exe")
endforeach()

foreach(build IN LISTS builds)
  foreach(other IN ITEMS "${SHIPPED}")
    execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files "${build}" "${other}" RESULT_VARIABLE differ)
    if(differ)
      message(FATAL_ERROR "${build} and ${other} differ")
    endif()
  endforeach()
endforeach()
file(REMOVE_RECURSE "${WORK_DIR}")
