# Shows that the installer program fails a wrong copy of the examples and
# their includes, in the cases that Wine can run: a copy of examples/ and
# include/ with faults put in, built as the kit's packages are
# (VDTUNREG_EXAMPLES_DIR and VDTUNREG_INCLUDE_DIR, in a build of its own),
# and the installer program run under Wine over those packages in place of
# the kit's, group by group, in a copy of the booted prefix.  Each group must fail, naming the case that shows its fault.
# What Wine cannot run is the tables' to show (msi_test.cpp's mutants,
# inno_script_test.cpp).
#   cmake -DSOURCE=<the source tree> -DWORK=<folder> -DTOOLCHAIN=... -DGENERATOR=... -DISCC_TEMPLATE=<prefix>
#         -DWINE=... -DWINESERVER=... -DBASE=<a booted prefix> -DARCH=... -DCONFORMANCE=... -DEXE=...
#         -P wrong_examples.cmake
cmake_minimum_required(VERSION 3.25)
include(${CMAKE_CURRENT_LIST_DIR}/../../cmake/wine_env.cmake)
include(${CMAKE_CURRENT_LIST_DIR}/expect.cmake)

# file in the copy (examples/ or include/), what is replaced, by what
# ("<semicolon>" for a ";", which would split the list); the group, and the
# case of it that must fail.
set(faults
  "include/vdtunreg.nsh" "  !insertmacro _VdtunregRun \", then \" \" \"\n" ""
  "nsis" "nsis.start_quoted_hidden_waited_for: FAIL"

  "examples/nsis/vardelmont.nsi" "InstallDirRegKey HKLM \"\${UNINSTALL_KEY}\" \"InstallLocation\"\n" ""
  "nsis" "nsis.upgrade_keeps_custom_folder: FAIL"

  "include/vdtunreg.iss"
  "Filename: \"{app}\\vdtunreg.exe\"<semicolon> Flags: runhidden skipifdoesntexist<semicolon> RunOnceId: \"RemoveMachineVdtRegistration\"<semicolon> Check: IsAdminInstallMode\n" ""
  "inno" "inno.start_quoted_hidden_waited_for: FAIL"

  "examples/inno/vardelmont.iss" "DisableProgramGroupPage=yes\n" "DisableProgramGroupPage=yes\nUsePreviousAppDir=no\n"
  "inno" "inno.upgrade_keeps_custom_folder: FAIL"

  "include/vdtunreg-wix3.wxi" "Impersonate=\"no\" Return=\"ignore\"" "Impersonate=\"no\" Return=\"check\""
  "msi" "msi.removal_completes_on_nonzero_exit: FAIL"

  "include/vdtunreg-wix3.wxi"
  "<RegistrySearch Id=\"InstallFolder\" Root=\"HKCU\" Key=\"Software\\Vardelmont\\Installer\" Name=\"InstallFolder\" Type=\"raw\"/>" ""
  "msi" "msi.per_user_custom_folder: FAIL"

  "include/vdtunreg-wix3.wxi"
  ">VDT_INSTALLED_FOLDER AND (Installed OR (WIX_UPGRADE_DETECTED AND NOT $(var.VdtunregDirectory)))</Custom>"
  ">Installed AND VDT_INSTALLED_FOLDER</Custom>"
  "msi" "msi.upgrade_keeps_custom_folder: FAIL")

file(REMOVE_RECURSE "${WORK}")
file(COPY "${SOURCE}/examples" "${SOURCE}/include" DESTINATION "${WORK}")
set(groups "")
while(faults)
  list(POP_FRONT faults file from to group said)
  string(REPLACE "<semicolon>" ";" from "${from}")
  file(READ "${WORK}/${file}" text)
  string(FIND "${text}" "${from}" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "${file} has no [${from}] to change")
  endif()
  string(REPLACE "${from}" "${to}" text "${text}")
  file(WRITE "${WORK}/${file}" "${text}")
  list(APPEND groups ${group})
  list(APPEND said_${group} "${said}")
endwhile()
list(REMOVE_DUPLICATES groups)

set(build "${WORK}/build")
execute_process(
  COMMAND ${CMAKE_COMMAND} -S "${SOURCE}" -B "${build}" -G "${GENERATOR}" --toolchain "${TOOLCHAIN}"
    -DCMAKE_BUILD_TYPE=MinSizeRel "-DVDTUNREG_EXAMPLES_DIR=${WORK}/examples" "-DVDTUNREG_INCLUDE_DIR=${WORK}/include"
    "-DVDTUNREG_ISCC_TEMPLATE=${ISCC_TEMPLATE}"
  OUTPUT_VARIABLE output ERROR_VARIABLE output RESULT_VARIABLE status)
if(status EQUAL 0)
  execute_process(COMMAND ${CMAKE_COMMAND} --build "${build}" --target installer_packages
    OUTPUT_VARIABLE output ERROR_VARIABLE output RESULT_VARIABLE status)
endif()
if(NOT status EQUAL 0)
  message(FATAL_ERROR "the wrong copy of the examples did not build:\n${output}")
endif()

set(prefix "${WORK}/prefix")
copy_prefix("${BASE}" "${prefix}")
wine_env("${prefix}" ${ARCH} wine_env)
windows_path("${EXE}" exe)
windows_path("${build}/kit" wrong_kit)
windows_path("${WORK}/logs" logs)
foreach(group IN LISTS groups)
  execute_process(COMMAND ${wine_env} ${WINE} ${CONFORMANCE} --group ${group} --logs "${logs}" "${exe}" "${wrong_kit}"
    OUTPUT_VARIABLE output ERROR_FILE "${WORK}/${group}.stderr" RESULT_VARIABLE status)
  message("${output}")
  expect("the ${group} group over the wrong examples: exit status ${status}, not 1" status EQUAL 1)
  foreach(said IN LISTS said_${group})
    string(FIND "${output}" "${said}" at)
    expect("the ${group} group over the wrong examples: no [${said}]" NOT at EQUAL -1)
  endforeach()
endforeach()
execute_process(COMMAND ${wine_env} ${WINESERVER} -k ERROR_QUIET OUTPUT_QUIET)
if(failures)
  message(FATAL_ERROR "the installer program and the wrong examples:${failures}")
endif()
