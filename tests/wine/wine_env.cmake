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
