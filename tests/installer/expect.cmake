# Included by the checks of the installer packages and sources:
# expect(WHAT <condition>...) notes WHAT in `failures` unless the condition
# holds; expect_mutant_failed(NAME SAID <command>...), for a check run over
# a wrong copy named NAME, notes it unless the check fails saying SAID.
set(failures "")
function(expect what)
  if(NOT (${ARGN}))
    set(failures "${failures}\n  ${what}" PARENT_SCOPE)
  endif()
endfunction()

function(expect_mutant_failed name said)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE status OUTPUT_VARIABLE output ERROR_VARIABLE output)
  string(REGEX REPLACE "[ \t\r\n]+" " " output "${output}")
  string(FIND "${output}" "${said}" at)
  if(status EQUAL 0)
    set(failures "${failures}\n  ${name}: the check passed it" PARENT_SCOPE)
  elseif(at EQUAL -1)
    set(failures "${failures}\n  ${name}: the check failed it without saying [${said}]: ${output}" PARENT_SCOPE)
  else()
    message(STATUS "${name}: failed, as it must: ${said}")
  endif()
endfunction()
