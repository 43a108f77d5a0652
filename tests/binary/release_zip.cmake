# Packages the release zips of the build under test (BUILT) and of a copy
# of the source built in an unlike folder, on unlike time zones, and checks
# that each zip is the same bytes both times, and that each holds its
# programs as built, its README, LICENSE, SOURCE, and SHA256SUMS that match
# them, and nothing else: vdtunreg.exe, the examples and the documents in
# the release zip; in the conformance kit, the two programs that prove it
# and the installers, with the vdtunreg.exe and the recorder they need.  A
# copy is no clone, so it is told the build under test's commit, as a
# source archive would be; SOURCE names git's commit of a clone, and
# "unknown" for a copy inside one.  A signed build under test is no match
# for an unsigned copy: then two copies are built and compared.
#   cmake -DSOURCE_DIR=... -DWORK_DIR=... -DTOOLCHAIN=... -DGENERATOR=... [-DSETTINGS=<-D options>] -DCPACK=...
#         -DBUILT=<build folder> -DVERSION=<x.y.z> [-DSIGNED=ON] [-DISCC_TEMPLATE=<prefix>]
#         -DZIP_NAME=<name without .zip> -DCONFORMANCE_ZIP_NAME=... -P release_zip.cmake

cmake_minimum_required(VERSION 3.25)
include(${CMAKE_CURRENT_LIST_DIR}/copy_and_build.cmake)
include(${CMAKE_CURRENT_LIST_DIR}/../../cmake/wine_env.cmake)

# Builds each installer example in the unpacked release zip's FOLDER with
# nothing but the zip, as its README says: from the example's own folder
# and from the zip's top folder, with no define, each finding vdtunreg.exe
# two folders up.  The tools are those the build under test found; Inno
# Setup's compiler runs in a copy of the prefix it ran in there.
function(expect_examples_build folder)
  load_cache("${BUILT}" READ_WITH_PREFIX tool_ MAKENSIS_PROGRAM WIXL_PROGRAM WINE_PROGRAM WINESERVER_PROGRAM
    INNO_SETUP_COMPILER)
  set(prefix "${WORK_DIR}/iscc-prefix")
  if(NOT EXISTS "${prefix}")
    copy_prefix("${ISCC_TEMPLATE}" "${prefix}")
  endif()
  wine_env("${prefix}" win32 wine)
  # Where each runs, its command (its words apart by ^), and what it makes.
  string(JOIN ^ iscc ${wine} ${tool_WINE_PROGRAM} ${tool_INNO_SETUP_COMPILER})
  set(builds
    "examples/nsis|${tool_MAKENSIS_PROGRAM}^vardelmont.nsi|examples/nsis/vardelmont-setup.exe"
    ".|${tool_MAKENSIS_PROGRAM}^examples/nsis/vardelmont.nsi|examples/nsis/vardelmont-setup.exe"
    "examples/inno|${iscc}^vardelmont.iss|examples/inno/Output/vardelmont-setup.exe"
    ".|${iscc}^examples/inno/vardelmont.iss|examples/inno/Output/vardelmont-setup.exe"
    ".|${tool_WIXL_PROGRAM}^-o^vardelmont.msi^examples/wix/vardelmont-wix3.wxs|vardelmont.msi")
  set(failure "")
  foreach(build IN LISTS builds)
    string(REPLACE "|" ";" build "${build}")
    list(POP_FRONT build where)
    list(POP_BACK build made)
    string(REPLACE "^" " " shown "${build}")
    string(REPLACE "^" ";" build "${build}")
    file(REMOVE "${folder}/${made}")
    # To a file: in a pipe, Wine's services would hold it open.
    execute_process(COMMAND ${build} WORKING_DIRECTORY "${folder}/${where}" RESULT_VARIABLE status
      OUTPUT_FILE "${WORK_DIR}/example.output" ERROR_FILE "${WORK_DIR}/example.output")
    file(READ "${WORK_DIR}/example.output" output)
    if(NOT status EQUAL 0 OR NOT EXISTS "${folder}/${made}" OR output MATCHES "[Ww]arning")
      set(failure "in the unpacked zip's ${where}, [${shown}] failed (${status}), warned, or made no ${made}:\n${output}")
      break()
    endif()
  endforeach()
  execute_process(COMMAND ${CMAKE_COMMAND} -E env WINEPREFIX=${prefix} ${tool_WINESERVER_PROGRAM} -k
    ERROR_QUIET OUTPUT_QUIET)
  if(failure)
    message(FATAL_ERROR "${failure}")
  endif()
endfunction()

file(REMOVE_RECURSE "${WORK_DIR}")

# What SOURCE says of a clone and of a copy inside it.
find_program(GIT git)
set(commit unknown)
if(GIT)
  execute_process(COMMAND ${GIT} -C "${SOURCE_DIR}" rev-parse HEAD OUTPUT_VARIABLE commit
    OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE status ERROR_QUIET)
  execute_process(COMMAND ${GIT} -C "${SOURCE_DIR}" status --porcelain OUTPUT_VARIABLE changes)
  if(NOT status EQUAL 0)
    set(commit unknown)
  elseif(NOT changes STREQUAL "")
    string(APPEND commit "+changes")
  endif()
endif()
file(READ "${BUILT}/SOURCE" source_info)
if(NOT source_info STREQUAL "version ${VERSION}\ncommit ${commit}\n")
  message(FATAL_ERROR "the build's SOURCE says [${source_info}], not version ${VERSION}, commit ${commit}")
endif()
file(MAKE_DIRECTORY "${WORK_DIR}/inside")
execute_process(COMMAND ${CMAKE_COMMAND} -DGIT=${GIT} -DSOURCE_DIR=${WORK_DIR}/inside -DVERSION=${VERSION}
  -DOUTPUT=${WORK_DIR}/SOURCE -P ${SOURCE_DIR}/cmake/source-info.cmake)
file(READ "${WORK_DIR}/SOURCE" source_info)
if(NOT source_info STREQUAL "version ${VERSION}\ncommit unknown\n")
  message(FATAL_ERROR "a copy of the source inside a clone's build folder has the SOURCE [${source_info}]")
endif()
list(APPEND SETTINGS "-DVDTUNREG_COMMIT=${commit}")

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
expect_release_zip("${release}" "${WORK_DIR}/unpacked" FILES "${first}/vdtunreg.exe" "${first}/SOURCE"
  TREE_ROOT "${SOURCE_DIR}" TREE ${tree})
get_filename_component(release_name "${release}" NAME_WLE)
expect_examples_build("${WORK_DIR}/unpacked/${release_name}")
kit_files("${first}" kit)
vdtunreg_kit_tree("${SOURCE_DIR}" kit_tree)
expect_release_zip("${conformance}" "${WORK_DIR}/unpacked" FILES ${kit} TREE_ROOT "${SOURCE_DIR}" TREE ${kit_tree})
file(REMOVE_RECURSE "${WORK_DIR}")
