# Reads a built vdtunreg.exe from its bytes (pe_file.cmake) and checks one
# property of it:
#   cmake -DCHECK=<check> -DEXE=<exe> [-DVERSION=<x.y.z>] [-DBASELINE=<do-nothing exe>]
#         [-DFACTS=<file to write, for CHECK=facts>] -P inspect_exe.cmake
# Every failure names the property and what was found instead.

cmake_minimum_required(VERSION 3.25)

function(fail)
  string(JOIN "" text ${ARGN})
  message(FATAL_ERROR "${CHECK}: ${EXE}: ${text}")
endfunction()

# A file that is not a PE32 executable, or is cut short, fails the check.
function(pe_fail)
  string(JOIN "" text ${ARGN})
  message(FATAL_ERROR "${CHECK}: ${_pe_file}: ${text}")
endfunction()
include(${CMAKE_CURRENT_LIST_DIR}/pe_file.cmake)

# Fails unless every bit of MASK is set in VALUE (or, with CLEAR, none is).
function(expect_flags value mask what)
  math(EXPR mask "${mask}")
  math(EXPR set "${value} & ${mask}")
  if(ARGV3 STREQUAL "CLEAR" AND NOT set EQUAL 0 OR NOT ARGV3 STREQUAL "CLEAR" AND NOT set EQUAL mask)
    math(EXPR value "${value}" OUTPUT_FORMAT HEXADECIMAL)
    fail("not ${what} (the flags are ${value})")
  endif()
endfunction()

function(expect_equal found expected what)
  if(NOT found STREQUAL expected)
    fail("${what} is \"${found}\", not \"${expected}\"")
  endif()
endfunction()

# Fails unless TEXT is well-formed XML as far as its elements go: every
# start tag closed by an end tag of its name, in order, around one root.
function(expect_well_formed text what)
  string(REPLACE ";" "," text "${text}")
  string(REGEX REPLACE "<!--([^-]|-[^-])*-->" "" text "${text}")
  string(REGEX REPLACE "^<\\?xml[^>]*\\?>" "" text "${text}")
  string(REGEX MATCHALL "<[^>]*>?" tags "${text}")
  set(open "")
  set(roots 0)
  foreach(tag IN LISTS tags)
    list(LENGTH open depth)
    if(depth EQUAL 0)
      math(EXPR roots "${roots} + 1")
    endif()
    if(tag MATCHES "^</([^ \t\r\n>]+)[ \t\r\n]*>$")
      if(depth EQUAL 0)
        fail("${what} is malformed: ${tag} closes nothing")
      endif()
      list(POP_BACK open name)
      if(NOT name STREQUAL CMAKE_MATCH_1)
        fail("${what} is malformed: <${name}> is closed by ${tag}")
      endif()
    elseif(tag MATCHES "^<([A-Za-z_][^ \t\r\n/>]*)([ \t\r\n][^<>]*)?/?>$")
      set(name "${CMAKE_MATCH_1}")
      if(NOT tag MATCHES "/>$")
        list(APPEND open "${name}")
      endif()
    else()
      fail("${what} is malformed at ${tag}")
    endif()
  endforeach()
  if(open OR NOT roots EQUAL 1)
    fail("${what} is malformed: [${open}] left open, ${roots} root elements")
  endif()
endfunction()

pe_read(${EXE})

if(CHECK STREQUAL "format")
  # A 32-bit console program for Intel 80386: IMAGE_FILE_MACHINE_I386, an
  # executable image for a 32-bit machine and not a DLL, and the console
  # subsystem (IMAGE_SUBSYSTEM_WINDOWS_CUI, 3), or Windows would open no
  # console for it and an installer could read nothing of its streams.
  pe_hex(${PE_MACHINE} 4 machine)
  expect_equal("${machine}" "0x014c" "its machine")
  expect_flags(${PE_CHARACTERISTICS} "0x0002 | 0x0100" "an executable image for a 32-bit machine")
  expect_flags(${PE_CHARACTERISTICS} 0x2000 "an executable, not a DLL" CLEAR)
  expect_equal("${PE_SUBSYSTEM}" 3 "its subsystem (the console's is 3)")

elseif(CHECK STREQUAL "imports")
  # Exactly what the do-nothing program imports (the runtime's own start-up
  # and end, from Windows' own DLLs, which Windows loads from its own folder
  # whatever lies beside the exe), and ADVAPI32's RegDeleteKeyA: nothing that
  # reads the environment, touches a file or changes how the process runs.
  set(found ${PE_IMPORTS})
  foreach(import IN LISTS found)
    string(REGEX REPLACE "!.*" "" dll "${import}")
    if(NOT dll MATCHES "^(kernel32|advapi32|msvcrt)\\.dll$")
      fail("imports ${import}; only KERNEL32.dll, ADVAPI32.dll and msvcrt.dll, Windows' own, are allowed")
    endif()
  endforeach()
  pe_read(${BASELINE})
  set(expected ${PE_IMPORTS} "advapi32.dll!RegDeleteKeyA")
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
  # ASLR (IMAGE_DLLCHARACTERISTICS_DYNAMIC_BASE, 0x40) and DEP (NX_COMPAT,
  # 0x100); and the base relocations that ASLR needs to move the image,
  # which a linker may strip from an executable.
  expect_flags(${PE_DLL_CHARACTERISTICS} 0x0040 "marked DYNAMIC_BASE")
  expect_flags(${PE_DLL_CHARACTERISTICS} 0x0100 "marked NX_COMPAT")
  expect_flags(${PE_CHARACTERISTICS} 0x0001 "relocatable: its relocations are stripped" CLEAR)
  if(PE_RELOCATIONS EQUAL 0)
    fail("not relocatable: it has no base relocations for ASLR to move it with")
  endif()

elseif(CHECK STREQUAL "resources")
  # The version resource, as Explorer reads it: the number of project() in
  # VS_FIXEDFILEINFO and in the strings, and the strings an installer or a
  # user looks for.
  expect_equal("${PE_VERSION_FILE}" "${VERSION}.0" "its fixed file version")
  expect_equal("${PE_VERSION_PRODUCT}" "${VERSION}.0" "its fixed product version")
  expect_equal("${PE_VERSION_TRANSLATION}" "0409 04b0" "its version resource's translation")
  expect_equal("${PE_VERSION_STRING_FileVersion}" "${VERSION}" "its FileVersion")
  expect_equal("${PE_VERSION_STRING_ProductVersion}" "${VERSION}" "its ProductVersion")
  expect_equal("${PE_VERSION_STRING_OriginalFilename}" "vdtunreg.exe" "its OriginalFilename")
  foreach(name FileDescription ProductName LegalCopyright)
    if(PE_VERSION_STRING_${name} STREQUAL "")
      fail("its version resource has no ${name}")
    endif()
  endforeach()
  if(NOT PE_VERSION_STRING_LegalCopyright MATCHES "MIT License")
    fail("its LegalCopyright [${PE_VERSION_STRING_LegalCopyright}] names no licence")
  endif()

  # One manifest, RT_MANIFEST 1, the one Windows reads at the process's
  # start: well-formed, asking for asInvoker and naming Vista to 10 and 11.
  expect_equal("${PE_MANIFEST_IDS}" 1 "the names of its RT_MANIFEST resources")
  expect_well_formed("${PE_MANIFEST_TEXT}" "its manifest")
  foreach(text
      "<requestedExecutionLevel level=\"asInvoker\" uiAccess=\"false\"/>"
      "<supportedOS Id=\"{e2011457-1546-43c5-a5fe-008deee3d3f0}\"/>"
      "<supportedOS Id=\"{35138b9a-5d96-4fbd-8e2d-a2440225f93a}\"/>"
      "<supportedOS Id=\"{4a2f28e3-53b9-4441-ba9c-d69d4a4a6e38}\"/>"
      "<supportedOS Id=\"{1f676c76-80e1-4239-95bb-83d0f6d0da78}\"/>"
      "<supportedOS Id=\"{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}\"/>")
    string(FIND "${PE_MANIFEST_TEXT}" "${text}" at)
    if(at EQUAL -1)
      fail("its manifest does not hold ${text}")
    endif()
  endforeach()

elseif(CHECK STREQUAL "size")
  # The program adds five strings and a loop to what every C program has;
  # with its resources it stays within 4 KiB of a do-nothing program.
  # An Authenticode signature, appended to the file, is not counted.
  file(SIZE ${EXE} size)
  math(EXPR size "${size} - ${PE_SECURITY_SIZE}")
  file(SIZE ${BASELINE} baseline)
  math(EXPR added "${size} - ${baseline}")
  if(added GREATER 4096)
    fail("${size} bytes, ${added} more than the do-nothing ${BASELINE}; at most 4096 more are allowed")
  endif()
  message(STATUS "${size} bytes, ${added} more than a do-nothing program")

elseif(CHECK STREQUAL "facts")
  # What the other checks read, written to FACTS, for the Windows-side
  # reader to be compared with.
  pe_facts(facts)
  file(WRITE "${FACTS}" "${facts}")

else()
  message(FATAL_ERROR "unknown CHECK \"${CHECK}\"")
endif()
