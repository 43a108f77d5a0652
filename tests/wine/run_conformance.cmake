# Runs vdtunreg-conformance.exe in a prefix.  Given TRACE, its standard
# error, where the runs it starts write Wine's relay trace, goes to that
# file, which it reads; without, it checks effects only, as on Windows.
# What it prints goes to ctest; its exit status is the test's.  With
# END_SERVER, the prefix's server ends with the run, as no other test uses
# the prefix.
# LOGS is the installer program's folder of logs; WINE_DEBUG, Wine's
# channels for the program itself (its children's relay trace is its own);
# OPTIONS, more of its options (--no-skip, say).
# Given OUTCOMES, a file of the line it must print of each case
# ("<group>.<case>: pass", or FAIL, or skip; "#" starts a comment), the
# test passes when it prints exactly those, in that order, and exits 1
# where one is FAIL (0 where none is), whatever the cases are.
#   cmake -DWINE=... -DPREFIX=... -DARCH=... -DCONFORMANCE=... -DEXE=... [-DTRACE=<file>]
#         [-DGROUP=<group>] [-DREPORT=<file>] [-DLOGS=<dir>] [-DWINE_DEBUG=<channels>] [-DOPTIONS=<options>]
#         [-DOUTCOMES=<file>] [-DEND_SERVER=ON -DWINESERVER=...] -P run_conformance.cmake
cmake_minimum_required(VERSION 3.25)
include(${CMAKE_CURRENT_LIST_DIR}/../../cmake/wine_env.cmake)

foreach(file "${CONFORMANCE}" "${EXE}")
  if(NOT EXISTS "${file}")
    message(FATAL_ERROR "No ${file}: build it first with `cmake --workflow --preset windows`.")
  endif()
endforeach()

windows_path("${EXE}" exe)
set(args ${OPTIONS})
if(TRACE)
  windows_path("${TRACE}" trace)
  list(APPEND args --trace "${trace}")
else()
  # Standard error then holds only what it says there.
  set(TRACE "${PREFIX}.stderr")
endif()
if(GROUP)
  list(APPEND args --group "${GROUP}")
endif()
if(REPORT)
  windows_path("${REPORT}" report)
  list(APPEND args --report "${report}")
endif()
if(LOGS)
  windows_path("${LOGS}" logs)
  list(APPEND args --logs "${logs}")
endif()

wine_env("${PREFIX}" ${ARCH} wine_env)
if(WINE_DEBUG)
  list(APPEND wine_env WINEDEBUG=${WINE_DEBUG})
endif()
set(output "")
if(OUTCOMES)
  set(output OUTPUT_VARIABLE printed)
endif()
execute_process(
  COMMAND ${wine_env} ${WINE} ${CONFORMANCE} ${args} "${exe}"
  ${output}
  ERROR_FILE "${TRACE}"
  RESULT_VARIABLE status)
if(END_SERVER)
  execute_process(COMMAND ${wine_env} ${WINESERVER} -k ERROR_QUIET OUTPUT_QUIET)
endif()
if(OUTCOMES)
  message("${printed}")
  file(STRINGS "${OUTCOMES}" expected REGEX "^[^#]")
  string(REGEX REPLACE "\r?\n" ";" printed "${printed}")
  list(FILTER printed INCLUDE REGEX "^[a-z-]+\\.[A-Za-z0-9_]+: ")
  list(TRANSFORM printed REPLACE "^([^ ]+ [^ ]+).*$" "\\1")
  set(exit_status 0)
  if(expected MATCHES ": FAIL")
    set(exit_status 1)
  endif()
  if(NOT printed STREQUAL expected)
    string(JOIN "\n  " expected ${expected})
    string(JOIN "\n  " printed ${printed})
    message(FATAL_ERROR "its cases, as ${OUTCOMES} gives them:\n  ${expected}\nas it said them:\n  ${printed}")
  endif()
  if(NOT status EQUAL exit_status)
    message(FATAL_ERROR "it printed the cases of ${OUTCOMES}, and exited ${status}, not ${exit_status}")
  endif()
  return()
endif()
if(NOT status EQUAL 0)
  # What it said on standard error, among Wine's trace.
  file(STRINGS "${TRACE}" said)
  list(FILTER said EXCLUDE REGEX "^[0-9a-f][0-9a-f][0-9a-f][0-9a-f]:")
  string(JOIN "\n" said ${said})
  get_filename_component(program "${CONFORMANCE}" NAME_WE)
  message(FATAL_ERROR "${program} exited ${status}\n${said}")
endif()
