# Runs the kit's msi-tables group under Wine over packages given in place
# of the kit's, which MAKE_PACKAGES (msi_as_wix_writes, with msiinfo and
# msibuild) makes from the kit's in three folders: copies made into what
# WiX writes of the same source (each action that runs vdtunreg.exe
# through the quiet exec, its command line set by an action before it;
# the product's language in the Upgrade rows), which must pass; and one of
# them with RemoveExistingProducts moved after InstallFinalize, and one
# whose InstallUISequence does not set the install folder from its search,
# which must fail, naming it.  WiX itself runs on Windows only: there CI
# gives the real WiX-built packages.
#   cmake -DWINE=... -DPREFIX=... -DARCH=... -DCONFORMANCE=... -DEXE=...
#         "-DMAKE_PACKAGES=<msi_as_wix_writes>;<msiinfo>;<msibuild>" -DWORK=<folder> -P msi_tables_kit.cmake
cmake_minimum_required(VERSION 3.25)
include(${CMAKE_CURRENT_LIST_DIR}/../../cmake/wine_env.cmake)
include(${CMAKE_CURRENT_LIST_DIR}/../../cmake/tuple.cmake)
get_filename_component(kit "${CONFORMANCE}" DIRECTORY)

execute_process(COMMAND ${MAKE_PACKAGES} "${kit}" "${WORK}" RESULT_VARIABLE status OUTPUT_VARIABLE output
  ERROR_VARIABLE output)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "the packages to compare were not made from ${kit}:\n${output}")
endif()
set(alike "${WORK}/as-wix-writes")
set(differs "${WORK}/remove-existing-after-finalize")
set(no_ui_step "${WORK}/folder-not-set-in-the-ui-sequence")

wine_env("${PREFIX}" ${ARCH} wine_env)
windows_path("${EXE}" exe)
set(failures "")
foreach(run "alike|0|msi-tables.wix_build_matches_the_kits: pass"
            "differs|1|has, the kit's has not: sequence RemoveExistingProducts at 6601"
            "no_ui_step|1| has not: ui sequence SetInstallFolder at 51 [VDT_INSTALLED_FOLDER AND (Installed OR (WIX_UPGRADE_DETECTED AND NOT INSTALLDIR))]")
  vdtunreg_unpack("${run}" folder expected_status said)
  windows_path("${${folder}}" given)
  execute_process(COMMAND ${wine_env} ${WINE} ${CONFORMANCE} --group msi-tables "${exe}" "${given}"
    OUTPUT_VARIABLE output ERROR_FILE "${WORK}/${folder}.stderr" RESULT_VARIABLE status)
  message("${output}")
  string(FIND "${output}" "${said}" at)
  if(NOT status EQUAL expected_status OR at EQUAL -1)
    string(APPEND failures "\n  over ${${folder}}: exit status ${status}, not ${expected_status}, or no [${said}]")
  endif()
endforeach()
if(failures)
  message(FATAL_ERROR "the kit's msi-tables group:${failures}")
endif()
