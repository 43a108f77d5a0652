# The groups of one of the kit's programs, as its groups.h lists them in
# "Groups[] = {...}": into the list OUT, and a change to the file
# configures the build again.
function(vdtunreg_kit_groups out header)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${header})
  file(READ ${header} text)
  if(NOT text MATCHES "Groups\\[\\] = {([^}]*)}")
    message(FATAL_ERROR "${header} lists no Groups[] = {...}")
  endif()
  string(REGEX MATCHALL "\"[a-z-]+\"" quoted "${CMAKE_MATCH_1}")
  string(REPLACE "\"" "" groups "${quoted}")
  set(${out} ${groups} PARENT_SCOPE)
endfunction()
