# Checks the Windows Installer example's post-check,
# vardelmont-removal-check.cmd:
#  - it reads %TEMP%, the status given and the account (whoami's line)
#    before it turns delayed expansion on: read with it on, each "!" of a
#    folder or an account named a!b is stripped, and the log goes to
#    another folder.  Read from the script's text, as Wine's cmd strips a
#    "!" from what delayed expansion gives too (measured: it wrote
#    C:\bang!dir's log to C:\bangdir), where Windows' cmd keeps it;
#  - run under Wine's cmd in a copy of a booted prefix, with %TEMP% set: each case's log is in that folder
#    and begins with the removal's line and the account's, and the script
#    exits with the status given; given none, it logs "no status given"
#    and exits 0, not with its last reg query's errorlevel.
# The kit's post-check case runs it on Windows, with the kit's own %TEMP%.
#   cmake -DWINE=... -DWINESERVER=... -DBASE=<a booted prefix> -DARCH=... -DSCRIPT=<the .cmd>
#         -DWORK=<folder> -P removal_check.cmake
cmake_minimum_required(VERSION 3.25)
include(${CMAKE_CURRENT_LIST_DIR}/../../cmake/wine_env.cmake)
include(${CMAKE_CURRENT_LIST_DIR}/expect.cmake)

# name, %TEMP% under drive C:, the status given ("-" for none), the exit
# status, the log's first line.
set(cases
  "status_given" "vdt check/given" "3" "3" "Vardelmont removal (Windows Installer): msiexec exit status 3"
  "no_status" "vdt check/none given" "-" "0" "Vardelmont removal (Windows Installer): no status given"
  "status_0" "vdt check/zero" "0" "0" "Vardelmont removal (Windows Installer): msiexec exit status 0")

# What the script reads with %...% or a for's %%a, before delayed
# expansion is on.
file(STRINGS "${SCRIPT}" script_lines)
set(delayed FALSE)
foreach(line IN LISTS script_lines)
  if(line MATCHES "^setlocal EnableDelayedExpansion")
    set(delayed TRUE)
  elseif(delayed AND line MATCHES "%(TEMP|~1|%a|log|status|account)%?")
    expect("[${line}] reads ${CMAKE_MATCH_0} with delayed expansion on: a \"!\" in it is stripped" FALSE)
  endif()
endforeach()
expect("the script never turns delayed expansion on, to write what it read as text" delayed)

file(REMOVE_RECURSE "${WORK}")
file(MAKE_DIRECTORY "${WORK}")
set(prefix "${WORK}/prefix")
copy_prefix("${BASE}" "${prefix}")
wine_env("${prefix}" ${ARCH} wine_env)
windows_path("${SCRIPT}" script)
while(cases)
  list(POP_FRONT cases name temp given exit_status first_line)
  string(REPLACE "/" "\\" windows_temp "C:/${temp}")
  file(MAKE_DIRECTORY "${prefix}/drive_c/${temp}")
  set(argument "")
  if(NOT given STREQUAL "-")
    set(argument "${given}")
  endif()
  # As the kit runs it, by cmd /c, %TEMP% set first (Wine quotes each
  # word that has a space): Wine's cmd gives a script that calls it an
  # errorlevel of 1 for any non-zero exit /b.
  execute_process(COMMAND ${wine_env} ${WINE} cmd /d /c set "TEMP=${windows_temp}" & "${script}" ${argument}
    RESULT_VARIABLE status OUTPUT_VARIABLE output ERROR_VARIABLE output)
  expect("${name}: the post-check exited [${status}], not ${exit_status}: ${output}" status STREQUAL exit_status)
  set(log "${prefix}/drive_c/${temp}/vardelmont-removal.log")
  set(lines "")
  if(EXISTS "${log}")
    file(STRINGS "${log}" lines)
  endif()
  list(LENGTH lines count)
  set(first "")
  set(second "")
  if(count GREATER 1)
    list(GET lines 0 first)
    list(GET lines 1 second)
  endif()
  file(GLOB_RECURSE logs RELATIVE "${prefix}/drive_c" "${prefix}/drive_c/vdt check/*.log")
  expect("${name}: ${windows_temp}\\vardelmont-removal.log begins [${first}], [${second}], not [${first_line}], [run as ...]; the logs under C:\\vdt check are [${logs}]"
    first STREQUAL first_line AND second MATCHES "^run as .")
endwhile()
execute_process(COMMAND ${wine_env} ${WINESERVER} -k ERROR_QUIET OUTPUT_QUIET)
if(failures)
  message(FATAL_ERROR "the Windows Installer example's post-check under Wine's cmd:${failures}")
endif()
file(REMOVE_RECURSE "${prefix}")
