# Reads Wine's process trace of vdtunreg-installer-conformance.exe (its
# +process channel, which names the command line of every program it
# starts) for what real Windows needs and Wine does without: every msiexec
# install or removal has /norestart and a verbose log of its own, and every
# start of an Inno Setup installer or uninstaller has /SUPPRESSMSGBOXES.  A
# group that should start one and started none fails too.
#   cmake -DTRACE=<file> -DGROUP=nsis|msi|inno -P starts.cmake
cmake_minimum_required(VERSION 3.25)

if(NOT EXISTS "${TRACE}")
  message(FATAL_ERROR "No trace ${TRACE}: its installer test did not run")
endif()
# 0024:trace:process:CreateProcessInternalW app (null) cmdline L"msiexec.exe /norestart ..."
file(STRINGS "${TRACE}" starts REGEX ":trace:process:CreateProcessInternalW app .* cmdline L\"")
if(NOT starts)
  message(FATAL_ERROR "${TRACE} shows no program started: was it traced with +process?")
endif()

set(failed "")
set(msiexec 0)
set(inno 0)
foreach(start IN LISTS starts)
  string(REGEX REPLACE "^.* cmdline L\"" "" line "${start}")
  string(TOLOWER "${line}" line)
  if(line MATCHES "^msiexec /qn /i {[0-9a-f-]+} remove=all\"$")
    # Wine's own removal of the older version in an upgrade
    # (RemoveExistingProducts), from its Windows Installer service, whose
    # trace goes to the same file; Windows does that inside the service.
  elseif(line MATCHES "^msiexec(\\.exe)? .*/[ix] ")
    math(EXPR msiexec "${msiexec} + 1")
    if(NOT line MATCHES " /norestart" OR NOT line MATCHES " /l\\*v\\+? ")
      string(APPEND failed "\n  msiexec without /norestart and a verbose log: ${line}")
    endif()
  elseif(line MATCHES "(inno-[a-z0-9-]+-setup|unins000)\\.exe")
    math(EXPR inno "${inno} + 1")
    if(NOT line MATCHES " /suppressmsgboxes")
      string(APPEND failed "\n  Inno Setup without /SUPPRESSMSGBOXES: ${line}")
    endif()
  endif()
endforeach()

if(GROUP STREQUAL "msi" AND msiexec EQUAL 0)
  string(APPEND failed "\n  no msiexec install or removal started")
elseif(GROUP STREQUAL "inno" AND inno EQUAL 0)
  string(APPEND failed "\n  no Inno Setup installer or uninstaller started")
endif()
if(failed)
  message(FATAL_ERROR "In ${TRACE}:${failed}")
endif()
message(STATUS "${msiexec} msiexec and ${inno} Inno Setup starts, each with its switches")
