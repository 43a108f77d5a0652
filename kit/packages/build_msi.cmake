# Builds one Windows Installer package of an example, with wixl from its
# WiX 3 source (the kit's packages, here), or with WiX 4 or later from its
# v4 source (on Windows, in CI).
#
# With wixl, the same bytes from every clone: wixl gives each package a
# random product code and package code and stamps it with the time of the
# build, so here the product code is named after the package (its name and
# version), the package code after its contents, and the time is the
# release's.  wixl drops TerminalServerAware, so the build sets that bit in
# the type of each action whose source asks for it, as WiX writes it.
# With WiX, the product code and the package code are WiX's own.
#
# With FAILS_LATER, the name of a program beside the payload that exits 1,
# the package also installs that program and runs it after the example's
# own actions, deferred and checked: its removal fails there, after
# vdtunreg.exe has run, and is rolled back.
#   cmake -DWIXL=... -DMSIBUILD=... -DMSIINFO=... -DFAKETIME=... -DEPOCH=<seconds>   (wixl)
#   cmake -DWIX=<wix.exe>                                                        (WiX 4 and later)
#         -DWXS=<example .wxs> -DPAYLOAD=<vdtunreg.exe> -DOUTPUT=<.msi> -DNAME=<package name>
#         -DVERSION=<x.y.z> [-DFAILS_LATER=<file name>] -P build_msi.cmake
cmake_minimum_required(VERSION 3.25)
include(${CMAKE_CURRENT_LIST_DIR}/../names.cmake)

# Each syntax's namespace, root, and the failing action's step and action.
file(READ "${WXS}" wxs)
if(WIX)
  set(schema "http://wixtoolset.org/schemas/v4/wxs")
  set(root "Package")
  # No ";" in a piece, which would split the list of pieces.
  set(step "<Custom Action=\"${VDTUNREG_KIT_FAILS_LATER_ACTION}\" Sequence=\"3490\" Condition='REMOVE=\"ALL\"'/>\n")
  set(action "<CustomAction Id=\"${VDTUNREG_KIT_FAILS_LATER_ACTION}\" FileRef=\"fails_later.exe\" ExeCommand=\"\" Execute=\"deferred\" Impersonate=\"no\" Return=\"check\"/>\n")
else()
  set(schema "http://schemas.microsoft.com/wix/2006/wi")
  set(root "Product")
  set(step "<Custom Action=\"${VDTUNREG_KIT_FAILS_LATER_ACTION}\" Sequence=\"3490\">REMOVE=\"ALL\"</Custom>\n")
  set(action "<CustomAction Id=\"${VDTUNREG_KIT_FAILS_LATER_ACTION}\" FileKey=\"fails_later.exe\" ExeCommand=\"\" Execute=\"deferred\" Impersonate=\"no\" Return=\"check\"/>\n")
endif()
foreach(expected "xmlns=\"${schema}\"" "Version=\"1.0.0\"")
  string(FIND "${wxs}" "${expected}" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "${WXS} has no ${expected} for the build to set")
  endif()
endforeach()
string(REPLACE "Version=\"1.0.0\"" "Version=\"${VERSION}\"" wxs "${wxs}")

# The example's upgrade code: the namespace of its packages' codes.
set(namespace 6B0E3A52-1C55-4F0B-9D3E-7A4A9F2D1C80)
if(NOT WIX)
  string(FIND "${wxs}" "Product Id=\"*\"" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "${WXS} has no Product Id=\"*\" for the build to set")
  endif()
  string(UUID product_code NAMESPACE ${namespace} NAME "Vardelmont ${NAME} ${VERSION}" TYPE SHA1 UPPER)
  string(REPLACE "Product Id=\"*\"" "Product Id=\"${product_code}\"" wxs "${wxs}")
endif()

if(FAILS_LATER)
  # Each piece goes in before the first closing tag of its place: the
  # install folder, the feature, the sequence (after the example's own
  # actions, and before RemoveFiles at 3500), the package.
  set(component "<Component Id=\"fails_later\" Guid=\"7D2F0C1A-3B4E-4F5A-9C6D-8E7F0A1B2C3D\"><File Id=\"fails_later.exe\" Name=\"${FAILS_LATER}\" Source=\"${FAILS_LATER}\" KeyPath=\"yes\"/></Component>\n")
  set(places "</Directory>" "</Feature>" "</InstallExecuteSequence>" "</${root}>")
  set(pieces "${component}" "<ComponentRef Id=\"fails_later\"/>\n" "${step}" "${action}")
  foreach(place piece IN ZIP_LISTS places pieces)
    string(FIND "${wxs}" "${place}" at)
    if(at EQUAL -1)
      message(FATAL_ERROR "${WXS} has no ${place} to add the failing action at")
    endif()
    string(SUBSTRING "${wxs}" 0 ${at} head)
    string(SUBSTRING "${wxs}" ${at} -1 tail)
    set(wxs "${head}${piece}${tail}")
  endforeach()
endif()

# The package is built where its vdtunreg.exe is, as the example's Source
# names the file.
get_filename_component(dir "${PAYLOAD}" DIRECTORY)
get_filename_component(name "${OUTPUT}" NAME_WLE)
set(source "${dir}/${name}.wxs")
file(WRITE "${source}" "${wxs}")
file(REMOVE "${OUTPUT}")

if(WIX)
  execute_process(COMMAND ${WIX} build -arch x86 -ext WixToolset.Util.wixext -bindpath "${dir}" -o "${OUTPUT}" "${source}"
    WORKING_DIRECTORY "${dir}" RESULT_VARIABLE status OUTPUT_VARIABLE output ERROR_VARIABLE output)
  if(NOT status EQUAL 0)
    file(REMOVE "${OUTPUT}")
    message(FATAL_ERROR "building ${OUTPUT} failed (${status}):\n${output}")
  endif()
  return()
endif()

# The package code names these bytes: a package that differs in anything
# has a code of its own, as Windows Installer requires.  So it is made of
# all that the package is built from: the source, the payload, and this
# build's own edits of wixl's tables (this script, the short names, the
# _Validation rows).
set(sums "")
foreach(input "${PAYLOAD}" "${CMAKE_CURRENT_LIST_FILE}" "${CMAKE_CURRENT_LIST_DIR}/short_names.cmake"
              "${CMAKE_CURRENT_LIST_DIR}/validation.idt")
  file(SHA256 "${input}" sum)
  string(APPEND sums " ${sum}")
endforeach()
string(SHA256 wxs_sum "${wxs}")
string(UUID package_code NAMESPACE ${namespace} NAME "${wxs_sum}${sums}" TYPE SHA1 UPPER)
execute_process(COMMAND date -u -d @${EPOCH} "+%Y-%m-%d %H:%M:%S" OUTPUT_VARIABLE time OUTPUT_STRIP_TRAILING_WHITESPACE)
# The clock only: the cabinet keeps each file's own time, which the build
# sets to the release's, and which faketime would shift by the time the
# build took (Debian 13's libfaketime fakes stat() too, unless NO_FAKE_STAT).
set(at_release_time ${CMAKE_COMMAND} -E env TZ=UTC NO_FAKE_STAT=1 ${FAKETIME} -f "@${time}")
execute_process(COMMAND ${at_release_time} ${WIXL} -o "${OUTPUT}" "${source}"
  WORKING_DIRECTORY "${dir}" RESULT_VARIABLE status OUTPUT_VARIABLE output ERROR_VARIABLE output)

# The actions that the source marks TerminalServerAware, and their types
# as wixl wrote them: the bit 0x4000 added.
set(queries "")
if(status EQUAL 0)
  string(REGEX MATCHALL "<CustomAction [^>]*TerminalServerAware=\"yes\"" aware "${wxs}")
  execute_process(COMMAND ${MSIINFO} export "${OUTPUT}" CustomAction
    RESULT_VARIABLE status OUTPUT_VARIABLE actions ERROR_VARIABLE output)
  foreach(element IN LISTS aware)
    string(REGEX REPLACE ".* Id=\"([^\"]*)\".*" "\\1" id "${element}")
    if(NOT actions MATCHES "\n${id}\t([0-9]+)\t")
      message(FATAL_ERROR "wixl wrote no custom action ${id} into ${OUTPUT}")
    endif()
    math(EXPR type "${CMAKE_MATCH_1} | 0x4000")
    list(APPEND queries -q "UPDATE `CustomAction` SET `Type` = ${type} WHERE `Action` = '${id}'")
  endforeach()
endif()

# A short name in front of each long one that wixl wrote alone
# ("SHORT~1|long"), as WiX writes them: Windows Installer's Filename type
# always needs a short (8.3) name, for SHORTFILENAMES and for volumes
# without long names, and ICE03 checks it.  A root's DefaultDir names a
# property (SourceDir), and "." is the parent itself.
include(${CMAKE_CURRENT_LIST_DIR}/short_names.cmake)
set(short_names "")
foreach(table IN ITEMS Directory File)
  if(NOT status EQUAL 0)
    break()
  endif()
  execute_process(COMMAND ${MSIINFO} export "${OUTPUT}" ${table}
    RESULT_VARIABLE status OUTPUT_VARIABLE rows ERROR_VARIABLE output)
  string(REGEX REPLACE "\r?\n" ";" rows "${rows}")
  list(SUBLIST rows 3 -1 rows)
  foreach(row IN LISTS rows)
    string(REPLACE "\t" ";" fields "${row}")
    # Directory: key, parent, DefaultDir; File: key, component, FileName.
    list(LENGTH fields count)
    if(count LESS 3)
      continue()
    endif()
    list(GET fields 0 key)
    list(GET fields 1 parent)
    list(GET fields 2 name)
    if(table STREQUAL "Directory" AND (parent STREQUAL "" OR parent STREQUAL key OR name STREQUAL "."))
      continue()
    endif()
    is_short_name("${name}" short)
    if(short OR name MATCHES "[|:]")
      continue()
    endif()
    short_name("${name}" short)
    if("${table} ${short}" IN_LIST short_names)
      message(FATAL_ERROR "two names in the ${table} table of ${OUTPUT} take the short name ${short}")
    endif()
    list(APPEND short_names "${table} ${short}")
    set(name_column DefaultDir)
    if(table STREQUAL "File")
      set(name_column FileName)
    endif()
    list(APPEND queries -q "UPDATE `${table}` SET `${name_column}` = '${short}|${name}' WHERE `${table}` = '${key}'")
  endforeach()
endforeach()

# The _Validation rows of the tables this package holds, and no others:
# wixl's versions write different sets of tables (msitools 0.106 adds
# empty ones that 0.101 leaves out), and a row for a table the package
# lacks is an ICE06 error.  validation.idt has the rows of every table
# either writes; a copy without the others' is imported.
set(validation "${OUTPUT}.validation/_Validation.idt")
if(status EQUAL 0)
  execute_process(COMMAND ${MSIINFO} tables "${OUTPUT}"
    RESULT_VARIABLE status OUTPUT_VARIABLE held ERROR_VARIABLE output)
  string(REGEX REPLACE "\r?\n" ";" held "${held}")
  file(READ "${CMAKE_CURRENT_LIST_DIR}/validation.idt" rows)
  # Each row's first field, its table, after the three lines of the
  # columns' names, types and key (read whole: a row's semicolons would
  # split a list of its lines).
  set(body "${rows}")
  foreach(line RANGE 1 3)
    string(FIND "${body}" "\n" at)
    math(EXPR at "${at} + 1")
    string(SUBSTRING "${body}" ${at} -1 body)
  endforeach()
  set(body "\n${body}")
  string(REGEX MATCHALL "\n[^\t\n]+\t" described "${body}")
  list(TRANSFORM described STRIP)
  list(REMOVE_DUPLICATES described)
  foreach(table IN LISTS described)
    if(NOT table IN_LIST held AND NOT table STREQUAL "_Validation")
      string(REGEX REPLACE "\n${table}\t[^\n]*" "" rows "${rows}")
    endif()
  endforeach()
  file(WRITE "${validation}" "${rows}")
endif()

if(status EQUAL 0)
  # Those types and names; the rows of its _Validation table, which
  # ICE03 checks every column against; title, author and template as
  # wixl wrote them; the package code.
  execute_process(COMMAND ${at_release_time} ${MSIBUILD} "${OUTPUT}" ${queries}
      -i "${validation}"
      -s Vardelmont Vardelmont "Intel;1033" "{${package_code}}"
    RESULT_VARIABLE status OUTPUT_VARIABLE output ERROR_VARIABLE output)
endif()
file(REMOVE_RECURSE "${OUTPUT}.validation")
if(NOT status EQUAL 0)
  file(REMOVE "${OUTPUT}")
  message(FATAL_ERROR "building ${OUTPUT} failed (${status}):\n${output}")
endif()
