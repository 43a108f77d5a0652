# Reads a built vdtunreg.exe and checks one property of it:
#   cmake -DCHECK=<check> -DEXE=<exe> -DOBJDUMP=<objdump> [-DVERSION=<x.y.z>]
#         [-DBASELINE=<do-nothing exe>] -P inspect_exe.cmake
# Every failure names the property and what was found instead.

cmake_minimum_required(VERSION 3.25)

function(fail)
  string(JOIN "" text ${ARGN})
  message(FATAL_ERROR "${CHECK}: ${EXE}: ${text}")
endfunction()

function(expect_text haystack needle what)
  string(FIND "${haystack}" "${needle}" at)
  if(at EQUAL -1)
    fail("not ${what}")
  endif()
endfunction()

# Every function an objdump listing imports, as "dll!function" with the
# DLL's name in lower case, sorted.
function(imports_of dump out)
  string(REPLACE "\n" ";" lines "${dump}")
  set(dll "")
  set(imports "")
  foreach(line IN LISTS lines)
    if(line MATCHES "^\tDLL Name: (.+)$")
      string(TOLOWER "${CMAKE_MATCH_1}" dll)
    elseif(dll AND line MATCHES "^\t[0-9a-f]+\t +[0-9]+ +(.+)$")
      list(APPEND imports "${dll}!${CMAKE_MATCH_1}")
    elseif(line STREQUAL "")
      set(dll "")
    endif()
  endforeach()
  list(SORT imports)
  set(${out} "${imports}" PARENT_SCOPE)
endfunction()

# The PE headers and import tables, as mingw's objdump prints them.
execute_process(COMMAND ${OBJDUMP} -f -p ${EXE}
  OUTPUT_VARIABLE dump ERROR_VARIABLE error RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  fail("objdump cannot read it: ${error}")
endif()

if(CHECK STREQUAL "format")
  expect_text("${dump}" "file format pei-i386" "a PE file for Intel 80386")
  expect_text("${dump}" "\nMagic\t\t\t010b\t(PE32)\n" "PE32")
  expect_text("${dump}" "\nSubsystem\t\t00000003\t(Windows CUI)\n" "a console-subsystem program")

elseif(CHECK STREQUAL "imports")
  # Exactly what the do-nothing program imports (the runtime's own start-up
  # and end, from Windows' own DLLs, which Windows loads from its own folder
  # whatever lies beside the exe), and ADVAPI32's RegDeleteKeyA: nothing that
  # reads the environment, touches a file or changes how the process runs.
  imports_of("${dump}" found)
  foreach(import IN LISTS found)
    string(REGEX REPLACE "!.*" "" dll "${import}")
    if(NOT dll MATCHES "^(kernel32|advapi32|msvcrt)\\.dll$")
      fail("imports ${import}; only KERNEL32.dll, ADVAPI32.dll and msvcrt.dll, Windows' own, are allowed")
    endif()
  endforeach()
  execute_process(COMMAND ${OBJDUMP} -p ${BASELINE}
    OUTPUT_VARIABLE baseline_dump ERROR_VARIABLE error RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    fail("objdump cannot read the do-nothing ${BASELINE}: ${error}")
  endif()
  imports_of("${baseline_dump}" expected)
  list(APPEND expected "advapi32.dll!RegDeleteKeyA")
  list(SORT expected)
  set(extra ${found})
  list(REMOVE_ITEM extra ${expected})
  set(missing ${expected})
  if(found)
    list(REMOVE_ITEM missing ${found})
  endif()
  if(extra OR missing)
    string(REPLACE ";" ", " extra "${extra}")
    string(REPLACE ";" ", " missing "${missing}")
    fail("imports what the do-nothing program and RegDeleteKeyA do not explain: [${extra}]; "
      "lacks: [${missing}]")
  endif()

elseif(CHECK STREQUAL "hardening")
  if(NOT dump MATCHES "\nDllCharacteristics\t[0-9a-f]+\n((\t+[A-Z_]+\n)*)")
    fail("objdump shows no DllCharacteristics")
  endif()
  set(flags "${CMAKE_MATCH_1}")
  foreach(flag DYNAMIC_BASE NX_COMPAT)
    expect_text("${flags}" "\t${flag}\n" "marked ${flag} (it has:\n${flags})")
  endforeach()

elseif(CHECK STREQUAL "resources")
  # The version resource and the manifest, found in the file's bytes: the
  # resource's strings are UTF-16LE, the manifest is UTF-8.
  file(READ ${EXE} bytes HEX)
  foreach(text VS_VERSION_INFO FileVersion ProductVersion FileDescription ProductName
      LegalCopyright OriginalFilename vdtunreg.exe ${VERSION})
    string(HEX "${text}" hex)
    string(REGEX REPLACE "(..)" "\\100" hex "${hex}")
    expect_text("${bytes}" "${hex}" "holding \"${text}\" in its version resource")
  endforeach()

  # The numeric version in VS_FIXEDFILEINFO: its signature and structure
  # version, then the file version as major.minor and patch.0, each a
  # little-endian double word of two words.
  string(REPLACE "." ";" parts "${VERSION}")
  list(GET parts 0 major)
  list(GET parts 1 minor)
  list(GET parts 2 patch)
  set(fixed "bd04effe00000100")
  foreach(word ${minor} ${major} 0 ${patch})
    math(EXPR low "${word} % 256 + 256" OUTPUT_FORMAT HEXADECIMAL)
    math(EXPR high "${word} / 256 % 256 + 256" OUTPUT_FORMAT HEXADECIMAL)
    string(SUBSTRING "${low}" 3 2 low)
    string(SUBSTRING "${high}" 3 2 high)
    string(TOLOWER "${fixed}${low}${high}" fixed)
  endforeach()
  expect_text("${bytes}" "${fixed}" "holding the fixed file version ${VERSION}.0")

  foreach(text
      "<requestedExecutionLevel level=\"asInvoker\" uiAccess=\"false\"/>"
      "<supportedOS Id=\"{e2011457-1546-43c5-a5fe-008deee3d3f0}\"/>"
      "<supportedOS Id=\"{35138b9a-5d96-4fbd-8e2d-a2440225f93a}\"/>"
      "<supportedOS Id=\"{4a2f28e3-53b9-4441-ba9c-d69d4a4a6e38}\"/>"
      "<supportedOS Id=\"{1f676c76-80e1-4239-95bb-83d0f6d0da78}\"/>"
      "<supportedOS Id=\"{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}\"/>")
    string(HEX "${text}" hex)
    expect_text("${bytes}" "${hex}" "holding ${text} in its manifest")
  endforeach()

elseif(CHECK STREQUAL "size")
  # The program adds five strings and a loop to what every C program has;
  # with its resources it stays within 4 KiB of a do-nothing program.
  # An Authenticode signature, appended to the file, is not counted.
  file(SIZE ${EXE} size)
  if(dump MATCHES "\nEntry 4 [0-9a-f]+ ([0-9a-f]+) Security Directory\n")
    math(EXPR size "${size} - 0x${CMAKE_MATCH_1}")
  endif()
  file(SIZE ${BASELINE} baseline)
  math(EXPR added "${size} - ${baseline}")
  if(added GREATER 4096)
    fail("${size} bytes, ${added} more than the do-nothing ${BASELINE}; at most 4096 more are allowed")
  endif()
  message(STATUS "${size} bytes, ${added} more than a do-nothing program")

else()
  message(FATAL_ERROR "unknown CHECK \"${CHECK}\"")
endif()
