# Checks, in the Windows Installer example's built package, what Windows acts
# on and Wine cannot show:
#  - two custom actions run vdtunreg.exe from its installed file (type 18),
#    in the installer's script (in-script, 0x400), waited for (neither
#    async bit, 0xC0): one as the user who removes the product
#    (impersonated), for their half of the class root, which Wine does not
#    merge; one with the system's rights (no-impersonate, 0x800), for the
#    machine's half: with UAC an action without both bits runs as the user,
#    whose deletions under HKEY_LOCAL_MACHINE fail;
#  - each is scheduled between InstallInitialize and RemoveFiles, on removal
#    of the whole product and not while an upgrade removes an older version
#    (Windows sets UPGRADINGPRODUCTCODE then; Wine does not);
#  - the package has a major upgrade: an Upgrade row for its own
#    UpgradeCode, and RemoveExistingProducts in its sequence.
#  - the per-user package (SCOPE per-user) has no ALLUSERS, and one action
#    only, impersonated: one as LocalSystem would take the machine's half,
#    which another install's registration may hold, and leave the user's;
#    the per-machine package (SCOPE per-machine) has ALLUSERS 1, and both.
#   cmake -DMSIINFO=... -DPACKAGE=<.msi> -DSCOPE=per-machine|per-user -P msi_tables.cmake
cmake_minimum_required(VERSION 3.25)

# The rows of TABLE, each a list of its tab-separated fields, named
# <TABLE>_<first field>, and their first fields in <TABLE>_KEYS; the first
# three lines are the table's header.
function(read_table table)
  execute_process(COMMAND ${MSIINFO} export "${PACKAGE}" ${table}
    RESULT_VARIABLE status OUTPUT_VARIABLE text ERROR_VARIABLE error)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "msiinfo cannot export ${table} from ${PACKAGE}: ${error}")
  endif()
  string(REPLACE ";" "\\;" text "${text}")
  string(REGEX REPLACE "\r?\n" ";" lines "${text}")
  list(SUBLIST lines 3 -1 rows)
  set(keys "")
  foreach(row IN LISTS rows)
    if(row STREQUAL "")
      continue()
    endif()
    string(REPLACE "\t" ";" fields "${row}")
    list(GET fields 0 key)
    string(TOUPPER "${key}" upper)
    if(key MATCHES "^{")
      set(key "${upper}")
    endif()
    set(${table}_${key} "${fields}" PARENT_SCOPE)
    list(APPEND keys "${key}")
  endforeach()
  set(${table}_KEYS "${keys}" PARENT_SCOPE)
endfunction()

set(failures "")
# Notes WHAT as a failure unless the condition that follows it holds.
function(expect what)
  if(NOT (${ARGN}))
    set(failures "${failures}\n  ${what}" PARENT_SCOPE)
  endif()
endfunction()

read_table(CustomAction)
read_table(InstallExecuteSequence)
read_table(Upgrade)
read_table(Property)

list(GET InstallExecuteSequence_InstallInitialize 2 install_initialize)
list(GET InstallExecuteSequence_RemoveFiles 2 remove_files)

# The custom action NAME: vdtunreg.exe from its installed file, in the
# installer's script, waited for, as the user (IMPERSONATED) or as
# LocalSystem, on a full removal, between InstallInitialize and
# RemoveFiles.
function(expect_action name impersonated)
  set(action "${CustomAction_${name}}")
  set(step "${InstallExecuteSequence_${name}}")
  list(LENGTH action action_fields)
  list(LENGTH step step_fields)
  if(NOT action_fields GREATER 2 OR NOT step_fields GREATER 2)
    set(failures "${failures}\n  the package has no custom action ${name} in its InstallExecuteSequence" PARENT_SCOPE)
    return()
  endif()
  list(GET action 1 type)
  list(GET action 2 source)
  math(EXPR base "${type} & 0x3F")
  math(EXPR in_script "${type} & 0x400")
  math(EXPR no_impersonate "${type} & 0x800")
  math(EXPR async "${type} & 0xC0")
  expect("${name} is of type ${type} on ${source}, not an exe from the installed file vdtunreg.exe (18)"
    base EQUAL 18 AND source STREQUAL "vdtunreg.exe")
  expect("${name}'s type ${type} lacks the in-script bit 0x400: it runs immediately, as the user" in_script)
  if(impersonated)
    expect("${name}'s type ${type} has the no-impersonate bit 0x800: it runs as LocalSystem, whose class root holds no user's half"
      no_impersonate EQUAL 0)
  else()
    expect("${name}'s type ${type} lacks the no-impersonate bit 0x800: it runs as the user" no_impersonate)
  endif()
  expect("${name}'s type ${type} has an async bit (0xC0): the removal does not wait for it" async EQUAL 0)

  list(GET step 1 condition)
  list(GET step 2 sequence)
  expect("${name}'s condition is [${condition}], not [REMOVE=\"ALL\" AND NOT UPGRADINGPRODUCTCODE]"
    condition STREQUAL "REMOVE=\"ALL\" AND NOT UPGRADINGPRODUCTCODE")
  expect("${name} is at ${sequence}, not between InstallInitialize (${install_initialize}) and RemoveFiles (${remove_files})"
    sequence GREATER install_initialize AND sequence LESS remove_files)
  set(failures "${failures}" PARENT_SCOPE)
endfunction()

# The user's half, as whoever removes the product; for a per-machine
# package, the machine's too, as LocalSystem.
expect_action(RemoveUserVdtRegistration TRUE)
if(SCOPE STREQUAL "per-machine")
  expect_action(RemoveVdtRegistration FALSE)
  set(all_users "")
  if(DEFINED Property_ALLUSERS)
    list(GET Property_ALLUSERS 1 all_users)
  endif()
  expect("the per-machine package's ALLUSERS is [${all_users}], not 1: it installs for the user" all_users STREQUAL "1")
elseif(SCOPE STREQUAL "per-user")
  expect("the per-user package has an action RemoveVdtRegistration" NOT DEFINED CustomAction_RemoveVdtRegistration)
  expect("the per-user package sets ALLUSERS: it installs for the machine" NOT DEFINED Property_ALLUSERS)
  # Nor any other action that runs vdtunreg.exe as LocalSystem.
  foreach(key IN LISTS CustomAction_KEYS)
    list(GET CustomAction_${key} 1 type)
    list(GET CustomAction_${key} 2 source)
    math(EXPR no_impersonate "${type} & 0x800")
    expect("the per-user package's action ${key} runs ${source} as LocalSystem (type ${type})"
      NOT (source STREQUAL "vdtunreg.exe" AND no_impersonate))
  endforeach()
else()
  message(FATAL_ERROR "SCOPE is [${SCOPE}], not per-machine or per-user")
endif()

list(GET Property_UpgradeCode 1 upgrade_code)
string(TOUPPER "${upgrade_code}" upgrade_code)  # a GUID, in either case
expect("no major upgrade: no Upgrade row for the UpgradeCode ${upgrade_code}, or no RemoveExistingProducts"
  DEFINED "Upgrade_${upgrade_code}" AND DEFINED InstallExecuteSequence_RemoveExistingProducts)

if(failures)
  message(FATAL_ERROR "${PACKAGE}:${failures}")
endif()
