# Builds and packages the release zip from two copies of the source in two
# unlike folders, on unlike time zones, and checks that the two zips are the
# same bytes, and that the zip holds vdtunreg.exe as built, the README, and
# SHA256SUMS that match them, and nothing else.
#   cmake -DSOURCE_DIR=... -DWORK_DIR=... -DTOOLCHAIN=... -DGENERATOR=... -DCPACK=...
#         -DZIP_NAME=<name without .zip> -P release_zip.cmake

cmake_minimum_required(VERSION 3.25)
include(${CMAKE_CURRENT_LIST_DIR}/copy_and_build.cmake)

file(REMOVE_RECURSE "${WORK_DIR}")

set(first "${WORK_DIR}/first/vdtunreg")
copy_source("${SOURCE_DIR}" "${first}")
build_vdtunreg("${first}" ALL)
package_release("${first}" UTC)
set(first_zip "${zip}")

set(second "${WORK_DIR}/second copy/deeper/elsewhere")
copy_source("${SOURCE_DIR}" "${second}")
build_vdtunreg("${second}" ALL)
package_release("${second}" Pacific/Chatham)
set(second_zip "${zip}")

if(NOT first_zip STREQUAL "${first}/build/${ZIP_NAME}.zip")
  message(FATAL_ERROR "cpack made ${first_zip}, not ${ZIP_NAME}.zip")
endif()
execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files "${first_zip}" "${second_zip}" RESULT_VARIABLE differ)
if(differ)
  message(FATAL_ERROR "${first_zip} and ${second_zip} differ")
endif()

expect_release_zip("${first_zip}" "${first}/build/vdtunreg.exe" "${WORK_DIR}/unpacked")
file(REMOVE_RECURSE "${WORK_DIR}")
