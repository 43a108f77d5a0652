# Packages the release zips of the build under test (BUILT) and of a copy
# of the source built in an unlike folder, on unlike time zones, and checks
# that each zip is the same bytes both times, and that each holds its
# programs as built, its README, and SHA256SUMS that match them, and
# nothing else: vdtunreg.exe in the release zip; in the conformance kit,
# the two programs that prove it and the installers, with the vdtunreg.exe
# and the recorder they need.  A signed build under test is no match for an
# unsigned copy: then two copies are built and compared.
#   cmake -DSOURCE_DIR=... -DWORK_DIR=... -DTOOLCHAIN=... -DGENERATOR=... [-DSETTINGS=<-D options>] -DCPACK=...
#         -DBUILT=<build folder> [-DSIGNED=ON] [-DISCC_TEMPLATE=<prefix>]
#         -DZIP_NAME=<name without .zip> -DCONFORMANCE_ZIP_NAME=... -P release_zip.cmake

cmake_minimum_required(VERSION 3.25)
include(${CMAKE_CURRENT_LIST_DIR}/copy_and_build.cmake)

file(REMOVE_RECURSE "${WORK_DIR}")

set(first "${BUILT}")
if(SIGNED)
  set(source "${WORK_DIR}/first/vdtunreg")
  copy_source("${SOURCE_DIR}" "${source}")
  build_vdtunreg("${source}" ALL)
  set(first "${source}/build")
endif()
package_release("${first}" UTC)
set(first_zips "${zip};${conformance_zip}")

set(second "${WORK_DIR}/second copy/deeper/elsewhere")
copy_source("${SOURCE_DIR}" "${second}")
build_vdtunreg("${second}" ALL)
package_release("${second}/build" Pacific/Chatham)
set(second_zips "${zip};${conformance_zip}")

foreach(first_zip second_zip IN ZIP_LISTS first_zips second_zips)
  expect_same_file("${first_zip}" "${second_zip}" "${first_zip} and ${second_zip} differ")
endforeach()

list(GET first_zips 0 release)
list(GET first_zips 1 conformance)
vdtunreg_release_tree("${SOURCE_DIR}" tree)
expect_release_zip("${release}" "${WORK_DIR}/unpacked" PROGRAMS "${first}/vdtunreg.exe"
  TREE_ROOT "${SOURCE_DIR}" TREE ${tree})
kit_files("${first}" kit)
expect_release_zip("${conformance}" "${WORK_DIR}/unpacked" PROGRAMS ${kit})
file(REMOVE_RECURSE "${WORK_DIR}")
