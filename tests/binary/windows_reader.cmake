# Runs vdtunreg-pe-facts.exe, the Windows-side reader, under Wine on the
# built vdtunreg.exe, and checks that Windows reads what the binary checks
# read from the file's bytes (FACTS, which pe_file.cmake wrote; without
# it, they are read here): the
# headers, the sections, the imports, the version and the manifest; and
# that the manifest makes an activation context.  The prefix is a copy of
# the one that the build's Inno Setup compiler ran in; its server ends,
# and it goes, however the run went.
#   cmake -DWINE=... -DWINESERVER=... -DTEMPLATE=<prefix> -DWORK_DIR=... -DREADER=<vdtunreg-pe-facts.exe>
#         -DEXE=<vdtunreg.exe> [-DFACTS=<facts file>] -P windows_reader.cmake

cmake_minimum_required(VERSION 3.25)
include(${CMAKE_CURRENT_LIST_DIR}/../../cmake/wine_env.cmake)

set(prefix "${WORK_DIR}/prefix")
file(REMOVE_RECURSE "${WORK_DIR}")
file(MAKE_DIRECTORY "${WORK_DIR}")
if(NOT FACTS)
  include(${CMAKE_CURRENT_LIST_DIR}/pe_file.cmake)
  pe_read("${EXE}")
  pe_facts(facts)
  set(FACTS "${WORK_DIR}/facts")
  file(WRITE "${FACTS}" "${facts}")
endif()
copy_prefix("${TEMPLATE}" "${prefix}")
wine_env("${prefix}" win32 wine_env)
foreach(file EXE FACTS)
  windows_path("${${file}}" ${file}_path)
endforeach()
execute_process(COMMAND ${wine_env} ${WINE} "${READER}" "${EXE_path}" "${FACTS_path}"
  OUTPUT_VARIABLE output ERROR_VARIABLE errors RESULT_VARIABLE status)
execute_process(COMMAND ${wine_env} ${WINESERVER} -k)
file(REMOVE_RECURSE "${WORK_DIR}")
if(NOT status EQUAL 0)
  message(FATAL_ERROR "vdtunreg-pe-facts.exe fails ${EXE} (exit status ${status}):\n"
    "${output}${errors}")
endif()
message(STATUS "${output}")
