# Builds and packages the release zip from two copies of the source in two
# unlike folders, on unlike time zones, and checks that the two zips are the
# same bytes, and that the zip holds vdtunreg.exe as built, the README, and
# SHA256SUMS that match them, and nothing else.
#   cmake -DSOURCE_DIR=... -DWORK_DIR=... -DTOOLCHAIN=... -DGENERATOR=... -DCPACK=...
#         -DZIP_NAME=<name without .zip> -P release_zip.cmake

cmake_minimum_required(VERSION 3.25)
include(${CMAKE_CURRENT_LIST_DIR}/copy_and_build.cmake)

file(REMOVE_RECURSE "${WORK_DIR}")
set(zips "")
foreach(folder_and_zone "first/vdtunreg|UTC" "second copy/deeper/elsewhere|Pacific/Chatham")
  string(REPLACE "|" ";" folder_and_zone "${folder_and_zone}")
  list(GET folder_and_zone 0 folder)
  list(GET folder_and_zone 1 zone)
  set(source "${WORK_DIR}/${folder}")
  copy_source("${SOURCE_DIR}" "${source}")
  build_vdtunreg("${source}" ALL)
  execute_process(COMMAND ${CMAKE_COMMAND} -E env TZ=${zone} ${CPACK}
    WORKING_DIRECTORY "${source}/build" OUTPUT_VARIABLE output ERROR_VARIABLE output RESULT_VARIABLE status)
  if(NOT status EQUAL 0 OR NOT EXISTS "${source}/build/${ZIP_NAME}.zip")
    message(FATAL_ERROR "cpack in ${source}/build made no ${ZIP_NAME}.zip:\n${output}")
  endif()
  list(APPEND zips "${source}/build/${ZIP_NAME}.zip")
endforeach()

list(GET zips 0 zip)
list(GET zips 1 other)
execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files "${zip}" "${other}" RESULT_VARIABLE differ)
if(differ)
  message(FATAL_ERROR "${zip} and ${other} differ")
endif()

# What is in it, unpacked.
set(unpacked "${WORK_DIR}/unpacked")
file(MAKE_DIRECTORY "${unpacked}")
execute_process(COMMAND ${CMAKE_COMMAND} -E tar xf "${zip}" WORKING_DIRECTORY "${unpacked}" RESULT_VARIABLE status)
file(GLOB_RECURSE entries LIST_DIRECTORIES false RELATIVE "${unpacked}" "${unpacked}/*")
list(SORT entries)
set(expected "${ZIP_NAME}/README.md;${ZIP_NAME}/SHA256SUMS;${ZIP_NAME}/vdtunreg.exe")
if(NOT status EQUAL 0 OR NOT entries STREQUAL expected)
  message(FATAL_ERROR "${zip} holds [${entries}], not [${expected}]")
endif()
get_filename_component(build "${zip}" DIRECTORY)
execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files "${unpacked}/${ZIP_NAME}/vdtunreg.exe" "${build}/vdtunreg.exe"
  RESULT_VARIABLE differ)
if(differ)
  message(FATAL_ERROR "the vdtunreg.exe in ${zip} is not the one built in ${build}")
endif()
file(READ "${unpacked}/${ZIP_NAME}/SHA256SUMS" sums)
set(expected_sums "")
foreach(name vdtunreg.exe README.md)
  file(SHA256 "${unpacked}/${ZIP_NAME}/${name}" sum)
  string(APPEND expected_sums "${sum}  ${name}\n")
endforeach()
if(NOT sums STREQUAL expected_sums)
  message(FATAL_ERROR "SHA256SUMS in ${zip} does not match its files:\n${sums}expected:\n${expected_sums}")
endif()
file(REMOVE_RECURSE "${WORK_DIR}")
