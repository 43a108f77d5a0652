# Boots the Wine prefix that every test of vdtunreg.exe starts from a copy of.
#   cmake -DWINE=... -DWINESERVER=... -DEXE=... -DPREFIX=... -P make_prefix_template.cmake
if(NOT EXISTS "${WINE}" OR NOT EXISTS "${WINESERVER}")
  message(FATAL_ERROR "Wine is not installed: the tests of vdtunreg.exe run it under Wine. "
    "Install wine and wine32:i386 (scripts/setup test does), then configure again.")
endif()
if(NOT EXISTS "${EXE}")
  message(FATAL_ERROR "No ${EXE}: build it first with `cmake --workflow --preset windows`.")
endif()

cmake_minimum_required(VERSION 3.25)

file(REMOVE_RECURSE "${PREFIX}")
set(wine_env ${CMAKE_COMMAND} -E env --unset=DISPLAY --unset=WAYLAND_DISPLAY
  WINEPREFIX=${PREFIX} WINEDEBUG=-all WINEDLLOVERRIDES=mscoree,mshtml=)
execute_process(COMMAND ${wine_env} ${WINE} wineboot --init
  RESULT_VARIABLE booted OUTPUT_VARIABLE output ERROR_VARIABLE output)
# The registry is on disk once the prefix's server has ended.
execute_process(COMMAND ${wine_env} ${WINESERVER} --wait)
if(NOT booted EQUAL 0 OR NOT EXISTS "${PREFIX}/system.reg")
  message(FATAL_ERROR "wineboot could not make a prefix at ${PREFIX} (${booted}):\n${output}")
endif()
