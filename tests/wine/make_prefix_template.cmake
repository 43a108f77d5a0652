# Boots the Wine prefix of one kind that every test of vdtunreg.exe in that
# kind starts from a copy of.
#   cmake -DWINE=... -DWINE64=... -DWINESERVER=... -DARCH=win32|win64
#         -DEXE=... -DHELPER=... -DPREFIX=... -P make_prefix_template.cmake
cmake_minimum_required(VERSION 3.25)

foreach(tool WINE WINE64 WINESERVER)
  if(NOT EXISTS "${${tool}}")
    message(FATAL_ERROR "Wine is not installed (no ${tool}): the tests of vdtunreg.exe run it under Wine. "
      "Install wine, wine32:i386 and wine64 (scripts/setup test does), then configure again.")
  endif()
endforeach()
foreach(program "${EXE}" "${HELPER}")
  if(NOT EXISTS "${program}")
    message(FATAL_ERROR "No ${program}: build it first with `cmake --workflow --preset windows`.")
  endif()
endforeach()

# A 64-bit prefix is booted by the 64-bit loader, a 32-bit one by the 32-bit
# loader; WINEARCH says which, so that Wine never picks.
if(ARCH STREQUAL "win64")
  set(loader ${WINE64})
elseif(ARCH STREQUAL "win32")
  set(loader ${WINE})
else()
  message(FATAL_ERROR "ARCH is \"${ARCH}\", not win32 or win64")
endif()

file(REMOVE_RECURSE "${PREFIX}")
get_filename_component(parent "${PREFIX}" DIRECTORY)
file(MAKE_DIRECTORY "${parent}")  # Wine makes the prefix, not the folders above it
set(wine_env ${CMAKE_COMMAND} -E env --unset=DISPLAY --unset=WAYLAND_DISPLAY
  WINEPREFIX=${PREFIX} WINEARCH=${ARCH} WINEDEBUG=-all WINEDLLOVERRIDES=mscoree,mshtml=)
execute_process(COMMAND ${wine_env} ${loader} wineboot --init
  RESULT_VARIABLE booted OUTPUT_VARIABLE output ERROR_VARIABLE output)
# The registry is on disk once the prefix's server has ended.
execute_process(COMMAND ${wine_env} ${WINESERVER} --wait)
if(NOT booted EQUAL 0 OR NOT EXISTS "${PREFIX}/system.reg")
  message(FATAL_ERROR "wineboot could not make a ${ARCH} prefix at ${PREFIX} (${booted}):\n${output}")
endif()

# The prefix is of the kind asked for: Wine writes its kind into the
# registry, and only a 64-bit Windows has a SysWOW64 folder.
file(STRINGS "${PREFIX}/system.reg" kind REGEX "^#arch=")
if(NOT kind STREQUAL "#arch=${ARCH}")
  message(FATAL_ERROR "asked for a ${ARCH} prefix, Wine made one marked \"${kind}\"")
endif()
if(ARCH STREQUAL "win64" AND NOT IS_DIRECTORY "${PREFIX}/drive_c/windows/syswow64")
  message(FATAL_ERROR "the win64 prefix at ${PREFIX} has no SysWOW64: no 32-bit programs can run in it")
endif()
