# Included by the checks of the Windows Installer packages and sources:
# expect(WHAT <condition>...) notes WHAT in `failures` unless the condition
# holds.
set(failures "")
function(expect what)
  if(NOT (${ARGN}))
    set(failures "${failures}\n  ${what}" PARENT_SCOPE)
  endif()
endfunction()
