# The cases of an outcomes file that only Windows can run (OUTCOMES, the
# lines "<group>.<case>: <outcome>"; "#" starts a comment) are, in order,
# the cases that CONFORMANCE lists for GROUP: what the workflow compares on
# Windows names every case of the group, and only those.
#   cmake -DWINE=... -DPREFIX=... -DARCH=... -DCONFORMANCE=... -DGROUP=... -DOUTCOMES=... -P outcomes_listed.cmake
cmake_minimum_required(VERSION 3.25)
include(${CMAKE_CURRENT_LIST_DIR}/../../cmake/wine_env.cmake)

wine_env("${PREFIX}" ${ARCH} wine_env)
execute_process(COMMAND ${wine_env} ${WINE} ${CONFORMANCE} --group ${GROUP} --list
  RESULT_VARIABLE status OUTPUT_VARIABLE listed ERROR_VARIABLE listed)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "--group ${GROUP} --list exited ${status}:\n${listed}")
endif()
string(REGEX REPLACE "\r?\n" ";" listed "${listed}")
list(FILTER listed INCLUDE REGEX "^[a-z-]+\\.")
file(STRINGS "${OUTCOMES}" given REGEX "^[^#]")
list(TRANSFORM given REPLACE ":.*$" "")
if(NOT given STREQUAL listed)
  string(JOIN "\n  " given ${given})
  string(JOIN "\n  " listed ${listed})
  message(FATAL_ERROR "${OUTCOMES} gives the cases\n  ${given}\nand --group ${GROUP} lists\n  ${listed}")
endif()
