# VALUE as the text between the quotes of a C++ string literal that holds
# it: each backslash and quote escaped, each line break written \n.  What
# the build hands C++ of its CMake data (kit/names.cmake, the groups, the
# packages) is escaped here alone.
#   vdtunreg_cxx_string(<out variable> <value>)
function(vdtunreg_cxx_string out value)
  string(REPLACE "\\" "\\\\" value "${value}")
  string(REPLACE "\"" "\\\"" value "${value}")
  string(REPLACE "\n" "\\n" value "${value}")
  set(${out} "${value}" PARENT_SCOPE)
endfunction()
