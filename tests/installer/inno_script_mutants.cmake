# Shows that inno_script.cmake fails a wrong script: each mutant is the
# Inno Setup example with one fault put in, and the check must fail it,
# naming the fault.
#   cmake -DSCRIPT=<vardelmont.iss> -DWORK=<folder> -P inno_script_mutants.cmake
cmake_minimum_required(VERSION 3.25)

# name, what is replaced, by what, and what the failure says; "," stands
# for Inno's ";", which would split the list.
set(run "Filename: \"{app}\\vdtunreg.exe\", Flags: runhidden, RunOnceId: \"RemoveMachineVdtRegistration\"")
set(mutants
  "one_run_for_all_users" "${run}, Check: IsAdminInstallMode\n" ""
  "vdtunreg.exe 1 times in either mode and 0 more for all users"

  "two_runs_for_the_current_user" "${run}, Check: IsAdminInstallMode" "${run}"
  "vdtunreg.exe 2 times in either mode and 0 more for all users"

  "second_run_shares_the_run_once_id" "RunOnceId: \"RemoveMachineVdtRegistration\"" "RunOnceId: \"RemoveVdtRegistration\""
  "no RunOnceId of its own"

  "second_run_shown" "${run}" "Filename: \"{app}\\vdtunreg.exe\", RunOnceId: \"RemoveMachineVdtRegistration\""
  "not runhidden")

file(READ "${SCRIPT}" original)
file(MAKE_DIRECTORY "${WORK}")
include(${CMAKE_CURRENT_LIST_DIR}/expect.cmake)
while(mutants)
  list(POP_FRONT mutants name from to said)
  string(REPLACE "," ";" from "${from}")
  string(REPLACE "," ";" to "${to}")
  string(FIND "${original}" "${from}" at)
  if(at EQUAL -1)
    string(APPEND failures "\n  ${name}: the script has no [${from}] to change")
    continue()
  endif()
  string(REPLACE "${from}" "${to}" text "${original}")
  file(WRITE "${WORK}/${name}.iss" "${text}")
  expect_mutant_failed(${name} "${said}" ${CMAKE_COMMAND} -DSCRIPT=${WORK}/${name}.iss
    -P ${CMAKE_CURRENT_LIST_DIR}/inno_script.cmake)
endwhile()
if(failures)
  message(FATAL_ERROR "inno_script.cmake and its mutants:${failures}")
endif()
