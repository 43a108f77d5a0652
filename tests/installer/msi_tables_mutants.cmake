# Shows that msi_tables.cmake fails a wrong package: each mutant is an
# example's WiX 3 source with one fault put in, built with wixl as the kit's
# packages are, and the check must fail it, naming the fault.
#   cmake -DWIXL=... -DMSIBUILD=... -DMSIINFO=... -DFAKETIME=... -DEXAMPLES=<examples/wix>
#         -DPAYLOAD=<vdtunreg.exe> -DWORK=<folder> -P msi_tables_mutants.cmake
cmake_minimum_required(VERSION 3.25)

# name, example, scope, what is replaced, by what, and what the failure says.
set(mutants
  "remove_existing_after_finalize" "vardelmont" "per-machine"
  "<RemoveExistingProducts Sequence=\"1501\"/>" "<RemoveExistingProducts Sequence=\"6601\"/>"
  "RemoveExistingProducts is at 6601, not right after InstallInitialize"

  "remove_existing_before_initialize" "vardelmont" "per-machine"
  "<RemoveExistingProducts Sequence=\"1501\"/>" "<RemoveExistingProducts Sequence=\"1401\"/>"
  "RemoveExistingProducts is at 1401, not right after InstallInitialize (1500)"

  "per_user_remove_existing_before_initialize" "vardelmont-peruser" "per-user"
  "<RemoveExistingProducts Sequence=\"1501\"/>" "<RemoveExistingProducts Sequence=\"1401\"/>"
  "RemoveExistingProducts is at 1401, not right after InstallInitialize (1500)"

  "machine_action_checked" "vardelmont" "per-machine"
  "Impersonate=\"no\" Return=\"ignore\"" "Impersonate=\"no\" Return=\"check\""
  "RemoveVdtRegistration's type 3090 lacks the bit 0x40"

  "per_user_action_checked" "vardelmont-peruser" "per-user"
  "TerminalServerAware=\"yes\" Return=\"ignore\"" "TerminalServerAware=\"yes\" Return=\"check\""
  "RemoveUserVdtRegistration's type 17426 lacks the bit 0x40"

  "per_user_no_folder_search" "vardelmont-peruser" "per-user"
  "<RegistrySearch Id=\"InstallFolder\" Root=\"HKCU\" Key=\"Software\\Vardelmont\" Name=\"InstallFolder\" Type=\"raw\"/>" ""
  "INSTALLDIR is read back from [] (root, key, name, type)"

  "per_user_folder_searched_in_the_machines_half" "vardelmont-peruser" "per-user"
  "Root=\"HKCU\" Key=\"Software\\Vardelmont\" Name=\"InstallFolder\" Type=\"raw\"" "Root=\"HKLM\" Key=\"Software\\Vardelmont\" Name=\"InstallFolder\" Type=\"raw\""
  "INSTALLDIR is read back from [2 Software\\Vardelmont InstallFolder 2]"

  "upgrade_code_in_lower_case" "vardelmont" "per-machine"
  "UpgradeCode=\"6B0E3A52-1C55-4F0B-9D3E-7A4A9F2D1C80\"" "UpgradeCode=\"6b0e3a52-1c55-4f0b-9d3e-7a4a9f2d1c80\""
  "the UpgradeCode is [{6b0e3a52-1c55-4f0b-9d3e-7a4a9f2d1c80}], not a GUID in upper case"

  "impersonated_action_not_terminal_server_aware" "vardelmont" "per-machine"
  "Impersonate=\"yes\" TerminalServerAware=\"yes\"" "Impersonate=\"yes\""
  "RemoveUserVdtRegistration's type 1106 lacks the Terminal Server aware bit"

  "per_user_file_key_path" "vardelmont-peruser" "per-user"
  "Value=\"[INSTALLDIR]\" KeyPath=\"yes\"" "Value=\"[INSTALLDIR]\" KeyPath=\"no\""
  "the component vdtunreg, under the user's profile, has [vdtunreg.exe] as its key path"

  "per_user_folder_left" "vardelmont-peruser" "per-user"
  "<RemoveFolder Id=\"RemoveUserPrograms\" On=\"uninstall\"/>" ""
  "the folder UserPrograms, under the user's profile, is not removed on uninstall")

include(${CMAKE_CURRENT_LIST_DIR}/expect.cmake)
while(mutants)
  list(POP_FRONT mutants name example scope from to said)
  file(READ "${EXAMPLES}/${example}-wix3.wxs" wxs)
  string(FIND "${wxs}" "${from}" at)
  if(at EQUAL -1)
    string(APPEND failures "\n  ${name}: ${example}-wix3.wxs has no [${from}] to change")
    continue()
  endif()
  string(REPLACE "${from}" "${to}" wxs "${wxs}")
  set(dir "${WORK}/${name}")
  file(REMOVE_RECURSE "${dir}")
  file(WRITE "${dir}/${example}-wix3.wxs" "${wxs}")
  file(MAKE_DIRECTORY "${dir}/payload")
  file(COPY_FILE "${PAYLOAD}" "${dir}/payload/vdtunreg.exe")
  execute_process(COMMAND ${CMAKE_COMMAND} -DWIXL=${WIXL} -DMSIBUILD=${MSIBUILD} -DMSIINFO=${MSIINFO}
      -DFAKETIME=${FAKETIME} -DEPOCH=0 -DWXS=${dir}/${example}-wix3.wxs -DPAYLOAD=${dir}/payload/vdtunreg.exe
      -DOUTPUT=${dir}/${name}.msi -DNAME=${name} -DVERSION=1.0.0 -P ${CMAKE_CURRENT_LIST_DIR}/../../kit/packages/build_msi.cmake
    RESULT_VARIABLE status OUTPUT_VARIABLE output ERROR_VARIABLE output)
  if(NOT status EQUAL 0)
    string(APPEND failures "\n  ${name}: the mutant did not build:\n${output}")
    continue()
  endif()
  expect_mutant_failed(${name} "${said}" ${CMAKE_COMMAND} -DMSIINFO=${MSIINFO} -DSCOPE=${scope}
    -DPACKAGE=${dir}/${name}.msi -P ${CMAKE_CURRENT_LIST_DIR}/msi_tables.cmake)
endwhile()
if(failures)
  message(FATAL_ERROR "msi_tables.cmake and its mutants:${failures}")
endif()
