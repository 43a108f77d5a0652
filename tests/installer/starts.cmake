# Reads Wine's process trace of vdtunreg-installer-conformance.exe (its
# +process channel, which names the command line of every program it
# starts) for what real Windows needs and Wine does without: every msiexec
# install or removal has /norestart and a verbose log of its own, every
# start of an Inno Setup installer or uninstaller has /SUPPRESSMSGBOXES and
# /NORESTART, every start of msiexec, cmd, reg or sort names its System32
# path, and every installer or uninstaller it starts is given a handle
# list, so that it inherits its standard handles alone.  A group that started none
# of its own installers fails too.
#   cmake -DTRACE=<file> -DGROUP=nsis|msi|inno -P starts.cmake
cmake_minimum_required(VERSION 3.25)

if(NOT EXISTS "${TRACE}")
  message(FATAL_ERROR "No trace ${TRACE}: its installer test did not run")
endif()
# A start, on the thread that makes it:
#   0024:trace:process:CreateProcessInternalW app (null) cmdline L"msiexec.exe /norestart ..."
#   0024:trace:process:CreateProcessInternalW PROC_THREAD_ATTRIBUTE_HANDLE_LIST handle count 3.
#   0024:trace:process:CreateProcessInternalW started process pid 010c tid 0110
file(STRINGS "${TRACE}" trace REGEX "^[0-9a-f]+:trace:process:CreateProcessInternalW ")
if(NOT trace)
  message(FATAL_ERROR "${TRACE} shows no program started: was it traced with +process?")
endif()

# The program that a command line starts, up to its file name: its first
# word, or a quoted path (a quote in the trace is \").
set(program "^(\\\\\"[^\"]*|[^ \"]*)")
set(failed "")
set(seen 0)
foreach(entry IN LISTS trace)
  string(REGEX MATCH "^[0-9a-f]+" thread "${entry}")
  string(REGEX REPLACE "^[0-9a-f]+:trace:process:CreateProcessInternalW " "" entry "${entry}")
  # The start before, on this thread, is followed by its handle list.
  if(DEFINED pending_${thread})
    if(NOT entry MATCHES "^PROC_THREAD_ATTRIBUTE_HANDLE_LIST handle count 3\\.")
      string(APPEND failed "\n  started without a handle list of its three standard handles: ${pending_${thread}}")
    endif()
    unset(pending_${thread})
  endif()
  if(NOT entry MATCHES "^app .* cmdline L\"")
    continue()
  endif()
  string(REGEX REPLACE "^.* cmdline L\"" "" line "${entry}")
  string(TOLOWER "${line}" line)
  string(TOLOWER "${entry}" app)
  string(REGEX REPLACE "^app (\\(null\\)|l\"[^\"]*\") cmdline .*$" "\\1" app "${app}")
  if(line MATCHES "^msiexec /qn /i {[0-9a-f-]+} remove=all\"$")
    # Wine's own removal of the older version in an upgrade
    # (RemoveExistingProducts), from its Windows Installer service, whose
    # trace goes to the same file; Windows does that inside the service.
    continue()
  endif()
  # Windows' own programs by their System32 path, as the application or
  # as the program of the command line: by name, CreateProcess would find
  # one in the kit's folder or the current one first.  The program's path
  # as the trace writes it (each backslash doubled), and its file name.
  string(REGEX MATCH "${program}" first "${line}")
  string(REGEX REPLACE "^\\\\\"|\\\\$" "" first "${first}")
  string(REGEX REPLACE "^.*\\\\" "" name "${first}")
  if(name MATCHES "^(msiexec|cmd|reg|sort)(\\.exe)?$")
    set(system32 "[a-z]:\\\\\\\\windows\\\\\\\\system32\\\\\\\\")
    if(NOT app MATCHES "^l\"${system32}${name}" AND NOT first MATCHES "^${system32}${name}")
      string(APPEND failed "\n  started by name, not by its System32 path (application ${app}): ${line}")
    endif()
  endif()
  if(line MATCHES "^msiexec(\\.exe)? .*/[ix] ")
    set(group msi)
    if(NOT line MATCHES " /norestart" OR NOT line MATCHES " /l\\*v\\+? ")
      string(APPEND failed "\n  msiexec without /norestart and a verbose log: ${line}")
    endif()
  elseif(line MATCHES "${program}(inno-[a-z0-9-]+-setup|unins000)\\.exe")
    set(group inno)
    # /SUPPRESSMSGBOXES alone would answer yes to a restart.
    if(NOT line MATCHES " /suppressmsgboxes" OR NOT line MATCHES " /norestart")
      string(APPEND failed "\n  Inno Setup without /SUPPRESSMSGBOXES and /NORESTART: ${line}")
    endif()
  elseif(line MATCHES "${program}(nsis-[a-z0-9-]+-setup|uninstall)\\.exe")
    set(group nsis)
  else()
    continue()
  endif()
  if(group STREQUAL GROUP)
    math(EXPR seen "${seen} + 1")
  endif()
  set(pending_${thread} "${line}")
endforeach()

get_cmake_property(variables VARIABLES)
list(FILTER variables INCLUDE REGEX "^pending_")
foreach(variable IN LISTS variables)
  string(APPEND failed "\n  the trace ends before the handle list of: ${${variable}}")
endforeach()
if(seen EQUAL 0)
  string(APPEND failed "\n  no ${GROUP} installer or uninstaller started")
endif()
if(failed)
  message(FATAL_ERROR "In ${TRACE}:${failed}")
endif()
message(STATUS "${seen} starts of the ${GROUP} installers, each with its switches and its handle list")
