# What the release zips of the first of the release's two unsigned builds
# (the build under test, BUILT, or the release's own first build in OUT
# where that is signed) need beyond their files, which release_zips
# checks (zip_checks.h): that SOURCE names git's commit of a clone, where
# git must be able to read it, and "unknown" for a copy inside one (the
# release's copies are told the clone's commit, as a source archive would
# be); that every link of the unpacked zips' documents resolves inside
# them; and that each example builds from the unpacked release zip with
# the commands of its installer's page.
#   cmake -DSOURCE_DIR=... -DWORK_DIR=... -DGIT=<git> -DBUILT=<build folder> -DOUT=<the release's folder>
#         -DVERSION=<x.y.z> -DISCC_TEMPLATE=<prefix> -DZIP_NAME=<name without .zip> -DCONFORMANCE_ZIP_NAME=...
#         -P zips.cmake

cmake_minimum_required(VERSION 3.25)
include(${CMAKE_CURRENT_LIST_DIR}/../binary/copy_and_build.cmake)
include(${CMAKE_CURRENT_LIST_DIR}/../../cmake/tuple.cmake)
include(${CMAKE_CURRENT_LIST_DIR}/../../cmake/wine_env.cmake)

# Builds each installer example in the unpacked release zip's FOLDER with
# nothing but the zip, as its installer's page says: from the example's own folder
# and from the zip's top folder, with no define, each finding vdtunreg.exe
# two folders up.  The tools are those the build under test found; Inno
# Setup's compiler runs in a copy of the prefix it ran in there.
function(expect_examples_build folder)
  load_cache("${BUILT}" READ_WITH_PREFIX tool_ MAKENSIS_PROGRAM WIXL_PROGRAM MSIBUILD_PROGRAM MSIINFO_PROGRAM
    WINE_PROGRAM WINESERVER_PROGRAM INNO_SETUP_COMPILER)
  set(prefix "${WORK_DIR}/iscc-prefix")
  if(NOT EXISTS "${prefix}")
    copy_prefix("${ISCC_TEMPLATE}" "${prefix}")
  endif()
  wine_env("${prefix}" win32 wine)
  # Where each runs, its command (its words apart by ^), and what it makes.
  string(JOIN ^ iscc ${wine} ${tool_WINE_PROGRAM} ${tool_INNO_SETUP_COMPILER})
  # The WiX page's wixl recipe, with the tools that the build found.
  string(JOIN ^ wixl ${CMAKE_COMMAND} -DWIXL=${tool_WIXL_PROGRAM} -DMSIBUILD=${tool_MSIBUILD_PROGRAM}
    -DMSIINFO=${tool_MSIINFO_PROGRAM})
  set(builds
    "examples/nsis|${tool_MAKENSIS_PROGRAM}^vardelmont.nsi|examples/nsis/vardelmont-setup.exe"
    ".|${tool_MAKENSIS_PROGRAM}^examples/nsis/vardelmont.nsi|examples/nsis/vardelmont-setup.exe"
    "examples/inno|${iscc}^vardelmont.iss|examples/inno/Output/vardelmont-setup.exe"
    ".|${iscc}^examples/inno/vardelmont.iss|examples/inno/Output/vardelmont-setup.exe"
    ".|${wixl}^-DWXS=examples/wix/vardelmont-wix3.wxs^-DOUTPUT=vardelmont.msi^-P^include/build-wixl.cmake|vardelmont.msi"
    ".|${wixl}^-DWXS=examples/wix/vardelmont-peruser-wix3.wxs^-DOUTPUT=vardelmont-peruser.msi^-P^include/build-wixl.cmake|vardelmont-peruser.msi")
  set(failure "")
  foreach(build IN LISTS builds)
    vdtunreg_unpack("${build}" where build made)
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
release_first_build("${BUILT}" "${OUT}" FIRST)

# What SOURCE says of a clone, and of a copy inside it.  A clone that git
# cannot read (one that another user owns, as a CI container's checkout
# is, until it is marked safe) would write "unknown": that fails here.
set(commit unknown)
if(EXISTS "${SOURCE_DIR}/.git")
  execute_process(COMMAND ${GIT} -C "${SOURCE_DIR}" rev-parse HEAD OUTPUT_VARIABLE commit
    OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE status ERROR_VARIABLE error)
  if(NOT status EQUAL 0 OR NOT commit MATCHES "^[0-9a-f]+$")
    message(FATAL_ERROR "${SOURCE_DIR} is a git clone, but [${GIT}] cannot read its commit, and SOURCE "
      "says unknown (a clone that another user owns needs git config --global --add safe.directory):\n${error}")
  endif()
  execute_process(COMMAND ${GIT} -C "${SOURCE_DIR}" status --porcelain OUTPUT_VARIABLE changes
    COMMAND_ERROR_IS_FATAL ANY)
  if(NOT changes STREQUAL "")
    string(APPEND commit "+changes")
  endif()
endif()
# The build under test may be signed; the release's first build is not.
execute_process(COMMAND ${CMAKE_COMMAND} -DGIT=${GIT} -DSOURCE_DIR=${SOURCE_DIR} -DPRINT_REPOSITORY=ON
  -P ${SOURCE_DIR}/cmake/source-info.cmake OUTPUT_VARIABLE repository OUTPUT_STRIP_TRAILING_WHITESPACE)
file(READ "${BUILT}/SOURCE" source_info)
string(REGEX REPLACE "signed (no|by [^\n]+)\n$" "" source_head "${source_info}")
file(READ "${FIRST}/SOURCE" first_source_info)
set(expected "version ${VERSION}\ncommit ${commit}\nrepository ${repository}\n")
if(NOT source_head STREQUAL expected OR NOT first_source_info STREQUAL "${expected}signed no\n")
  message(FATAL_ERROR "the build's SOURCE says [${source_info}], the release's first build's "
    "[${first_source_info}], not version ${VERSION}, commit ${commit}, repository ${repository}, "
    "and signed no in the latter")
endif()
file(MAKE_DIRECTORY "${WORK_DIR}/inside")
execute_process(COMMAND ${CMAKE_COMMAND} -DGIT=${GIT} -DSOURCE_DIR=${WORK_DIR}/inside -DVERSION=${VERSION}
  -DOUTPUT=${WORK_DIR}/SOURCE -P ${SOURCE_DIR}/cmake/source-info.cmake)
file(READ "${WORK_DIR}/SOURCE" source_info)
if(NOT source_info STREQUAL "version ${VERSION}\ncommit unknown\nrepository unknown\nsigned no\n")
  message(FATAL_ERROR "a copy of the source inside a clone's build folder has the SOURCE [${source_info}]")
endif()

# Both zips, unpacked as their users unpack them.
foreach(zip ${ZIP_NAME} ${CONFORMANCE_ZIP_NAME})
  file(MAKE_DIRECTORY "${WORK_DIR}/unpacked/${zip}")
  execute_process(COMMAND ${CMAKE_COMMAND} -E tar xf "${FIRST}/${zip}.zip"
    WORKING_DIRECTORY "${WORK_DIR}/unpacked/${zip}" COMMAND_ERROR_IS_FATAL ANY)
  # The links of the unpacked zip's documents (vdtunreg-doc-links): a
  # link to a page that the zip leaves out, or one that climbs out of it,
  # is broken.
  execute_process(COMMAND "${DOC_LINKS}" "${WORK_DIR}/unpacked/${zip}/${zip}" "*.md" "docs/*.md" "examples/*/*.md"
    OUTPUT_VARIABLE broken ERROR_VARIABLE broken RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "${zip}.zip: ${broken}")
  endif()
endforeach()
expect_examples_build("${WORK_DIR}/unpacked/${ZIP_NAME}/${ZIP_NAME}")
file(REMOVE_RECURSE "${WORK_DIR}")
