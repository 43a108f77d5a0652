# A stand-in for WiX's `wix build`, which runs on Windows only, to check
# here what wix_packages.cmake hands it: each source well-formed XML in
# the v4 schema, every file it names beside it, every file it includes on
# the include path, the failing action's pieces in the package that has
# them.  Run as the test, it gathers the kit's
# programs from the Windows build and runs wix_packages.cmake with itself
# as `wix`.
#   cmake -DXMLLINT=... -DBUILT=<the windows build> -DWORK=<folder> -P wix_stand_in.cmake
# and, as `wix`:
#   cmake -DXMLLINT=... -P wix_stand_in.cmake build ... -o <.msi> <source>
cmake_minimum_required(VERSION 3.25)
include(${CMAKE_CURRENT_LIST_DIR}/../../kit/names.cmake)

if(NOT CMAKE_ARGV4 STREQUAL "build")
  set(kit "${WORK}/kit")
  file(REMOVE_RECURSE "${WORK}")
  file(MAKE_DIRECTORY "${kit}")
  foreach(program vdtunreg.exe kit/recorder.exe kit/exit_1.exe)
    file(COPY "${BUILT}/${program}" DESTINATION "${kit}")
  endforeach()
  execute_process(COMMAND ${CMAKE_COMMAND}
      "-DWIX=${CMAKE_COMMAND};-DXMLLINT=${XMLLINT};-P;${CMAKE_CURRENT_LIST_FILE}"
      -DKIT=${kit} -DOUTPUT=${WORK}/packages -P ${CMAKE_CURRENT_LIST_DIR}/../../kit/packages/wix_packages.cmake
    RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "wix_packages.cmake failed")
  endif()
  return()
endif()

set(output "")
set(source "")
set(include_path "")
math(EXPR last "${CMAKE_ARGC} - 1")
foreach(at RANGE 5 ${last})
  math(EXPR next "${at} + 1")
  if(CMAKE_ARGV${at} STREQUAL "-o")
    set(output "${CMAKE_ARGV${next}}")
  elseif(CMAKE_ARGV${at} STREQUAL "-includepath")
    set(include_path "${CMAKE_ARGV${next}}")
  endif()
  set(source "${CMAKE_ARGV${at}}")
endforeach()
execute_process(COMMAND ${XMLLINT} --noout "${source}" RESULT_VARIABLE status ERROR_VARIABLE error)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "wix build: ${source} is not well-formed XML:\n${error}")
endif()
file(READ "${source}" wxs)
if(NOT wxs MATCHES "<Wix xmlns=\"http://wixtoolset.org/schemas/v4/wxs\">")
  message(FATAL_ERROR "wix build: ${source} is not in the v4 schema")
endif()
get_filename_component(dir "${source}" DIRECTORY)
string(REGEX MATCHALL " Source=\"[^\"]*\"" files "${wxs}")
foreach(file IN LISTS files)
  string(REGEX REPLACE ".*\"(.*)\"" "\\1" file "${file}")
  if(NOT EXISTS "${dir}/${file}")
    message(FATAL_ERROR "wix build: ${source} names ${file}, which is not beside it")
  endif()
endforeach()
# Each include found on the include path.
string(REGEX MATCHALL "<\\?include [^ ?]+ *\\?>" includes "${wxs}")
foreach(include IN LISTS includes)
  string(REGEX REPLACE "^<\\?include ([^ ?]+).*$" "\\1" include "${include}")
  if(NOT EXISTS "${include_path}/${include}")
    message(FATAL_ERROR "wix build: ${source} includes ${include}, which is not on the include path [${include_path}]")
  endif()
endforeach()
get_filename_component(output_name "${output}" NAME)
if(output_name STREQUAL "msi-${VDTUNREG_KIT_FAILS_LATER}.msi")
  foreach(piece "<Component Id=\"fails_later\"" "<ComponentRef Id=\"fails_later\"/>"
                "<Custom Action=\"${VDTUNREG_KIT_FAILS_LATER_ACTION}\" Sequence=\"3490\" Condition='REMOVE=\"ALL\"'/>"
                "<CustomAction Id=\"${VDTUNREG_KIT_FAILS_LATER_ACTION}\" FileRef=\"fails_later.exe\"")
    string(FIND "${wxs}" "${piece}" at)
    if(at EQUAL -1)
      message(FATAL_ERROR "wix build: ${source} has no ${piece}")
    endif()
  endforeach()
endif()
file(WRITE "${output}" "")
