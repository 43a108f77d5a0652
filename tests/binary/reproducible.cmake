# Builds vdtunreg.exe twice from scratch, from two copies of the source in
# two unlike folders, and checks that both builds, and the one that ships,
# are the same bytes.  A signed exe that ships is compared with its
# signature removed, which must give back the unsigned build.
#   cmake -DSOURCE_DIR=... -DWORK_DIR=... -DTOOLCHAIN=... -DGENERATOR=... [-DSETTINGS=<-D options>]
#         -DSHIPPED=<vdtunreg.exe> [-DOSSLSIGNCODE=...] -P reproducible.cmake

cmake_minimum_required(VERSION 3.25)
include(${CMAKE_CURRENT_LIST_DIR}/copy_and_build.cmake)

file(REMOVE_RECURSE "${WORK_DIR}")
file(MAKE_DIRECTORY "${WORK_DIR}")
if(OSSLSIGNCODE)
  set(unsigned "${WORK_DIR}/shipped-unsigned.exe")
  execute_process(COMMAND ${OSSLSIGNCODE} remove-signature -in "${SHIPPED}" -out "${unsigned}"
    OUTPUT_VARIABLE output ERROR_VARIABLE output RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "cannot remove the signature of ${SHIPPED}:\n${output}")
  endif()
  set(SHIPPED "${unsigned}")
endif()
foreach(folder "first/vdtunreg" "second copy/deeper/elsewhere")
  set(source "${WORK_DIR}/${folder}")
  copy_source("${SOURCE_DIR}" "${source}")
  build_vdtunreg("${source}")
  expect_same_file("${source}/build/vdtunreg.exe" "${SHIPPED}" "${source}/build/vdtunreg.exe and ${SHIPPED} differ")
endforeach()
file(REMOVE_RECURSE "${WORK_DIR}")
