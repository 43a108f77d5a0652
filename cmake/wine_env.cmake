# Included by the scripts that run Windows programs in a test prefix.

# The command that runs the rest of a command line in PREFIX, of kind ARCH,
# Wine quiet and with no display, into OUT.
function(wine_env prefix arch out)
  set(${out} ${CMAKE_COMMAND} -E env --unset=DISPLAY --unset=WAYLAND_DISPLAY
    WINEPREFIX=${prefix} WINEARCH=${arch} WINEDEBUG=-all WINEDLLOVERRIDES=mscoree,mshtml= PARENT_SCOPE)
endfunction()

# The path of a host file as a Windows program in the prefix sees it.
function(windows_path path out)
  string(REPLACE "/" "\\" path "${path}")
  set(${out} "Z:${path}" PARENT_SCOPE)
endfunction()

# Copies the prefix FROM to TO: its installed system shared by hard links,
# as nothing changes it, and the files that Wine rewrites (the registry, the
# .ini files) its own.
function(copy_prefix from to)
  execute_process(COMMAND cp -al "${from}" "${to}" RESULT_VARIABLE copied ERROR_VARIABLE output)
  if(NOT copied EQUAL 0)
    message(FATAL_ERROR "cannot copy ${from} to ${to}: ${output}")
  endif()
  file(GLOB_RECURSE rewritten RELATIVE "${from}" "${from}/*.reg" "${from}/drive_c/*.ini")
  foreach(file IN LISTS rewritten)
    file(REMOVE "${to}/${file}")
    file(COPY_FILE "${from}/${file}" "${to}/${file}")
  endforeach()
endfunction()
