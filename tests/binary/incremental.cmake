# Builds vdtunreg.exe from a copy of the source, then changes each file that
# its resources are made from and builds again: every change must reach the
# exe, as an incremental build that keeps old resources ships a stale
# manifest or version.
#   cmake -DSOURCE_DIR=... -DWORK_DIR=... -DTOOLCHAIN=... -DGENERATOR=... [-DSETTINGS=<-D options>]
#         -P incremental.cmake

cmake_minimum_required(VERSION 3.25)
include(${CMAKE_CURRENT_LIST_DIR}/copy_and_build.cmake)

file(REMOVE_RECURSE "${WORK_DIR}")
set(source "${WORK_DIR}/vdtunreg")
copy_source("${SOURCE_DIR}" "${source}")
build_vdtunreg("${source}")

# Puts MARK into FILE after its first AFTER, builds again, and checks that
# the exe holds MARK in this encoding (the manifest is UTF-8, the version
# resource's strings are UTF-16LE).
function(expect_change_reaches_exe file after mark encoding)
  file(READ "${source}/${file}" text)
  string(FIND "${text}" "${after}" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "${file} no longer holds ${after}: update this check")
  endif()
  string(LENGTH "${after}" length)
  math(EXPR at "${at} + ${length}")
  string(SUBSTRING "${text}" 0 ${at} head)
  string(SUBSTRING "${text}" ${at} -1 tail)
  file(WRITE "${source}/${file}" "${head}${mark}${tail}")
  build_vdtunreg("${source}")

  string(HEX "${mark}" hex)
  if(encoding STREQUAL "UTF-16LE")
    string(REGEX REPLACE "(..)" "\\100" hex "${hex}")
  endif()
  file(READ "${source}/build/vdtunreg.exe" bytes HEX)
  string(FIND "${bytes}" "${hex}" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "after a change to ${file}, an incremental build left the exe without it")
  endif()
endfunction()

expect_change_reaches_exe(src/vdtunreg.exe.manifest.in "<description>" "changed manifest " UTF-8)
expect_change_reaches_exe(src/vdtunreg.rc.in "\"InternalName\",     \"" "changed-" UTF-16LE)
file(REMOVE_RECURSE "${WORK_DIR}")
