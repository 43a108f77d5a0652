# Builds one Windows Installer package of the example with wixl, the same
# bytes from every clone: wixl gives each package a random product code and
# package code and stamps it with the time of the build, so here the
# product code is named after the package (its name and version), the
# package code after its contents, and the time is the release's.
# With FAILS_LATER, the name of a program beside the payload that exits 1,
# the package also installs that program and runs it after the example's
# own actions, deferred and checked: its removal fails there, after
# vdtunreg.exe has run, and is rolled back.
#   cmake -DWIXL=... -DMSIBUILD=... -DFAKETIME=... -DWXS=<example .wxs> -DPAYLOAD=<vdtunreg.exe>
#         -DOUTPUT=<.msi> -DNAME=<package name> -DVERSION=<x.y.z> -DEPOCH=<seconds>
#         [-DFAILS_LATER=<file name>] -P wixl.cmake
cmake_minimum_required(VERSION 3.25)

# The example's upgrade code: the namespace of its packages' codes.
set(namespace 6b0e3a52-1c55-4f0b-9d3e-7a4a9f2d1c80)
file(READ "${WXS}" wxs)
foreach(expected "Product Id=\"*\"" "Version=\"1.0.0\"")
  string(FIND "${wxs}" "${expected}" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "${WXS} has no ${expected} for the build to set")
  endif()
endforeach()
string(UUID product_code NAMESPACE ${namespace} NAME "Vardelmont ${NAME} ${VERSION}" TYPE SHA1 UPPER)
string(REPLACE "Product Id=\"*\"" "Product Id=\"${product_code}\"" wxs "${wxs}")
string(REPLACE "Version=\"1.0.0\"" "Version=\"${VERSION}\"" wxs "${wxs}")
if(FAILS_LATER)
  # Each piece goes in before the first closing tag of its place: the
  # install folder, the feature, the sequence (after the example's own
  # actions, and before RemoveFiles at 3500), the product.
  set(places "</Directory>" "</Feature>" "</InstallExecuteSequence>" "</Product>")
  set(pieces
    "<Component Id=\"fails_later\" Guid=\"7d2f0c1a-3b4e-4f5a-9c6d-8e7f0a1b2c3d\"><File Id=\"fails_later.exe\" Name=\"${FAILS_LATER}\" Source=\"${FAILS_LATER}\" KeyPath=\"yes\"/></Component>\n"
    "<ComponentRef Id=\"fails_later\"/>\n"
    "<Custom Action=\"FailsLater\" Sequence=\"3490\">REMOVE=\"ALL\"</Custom>\n"
    "<CustomAction Id=\"FailsLater\" FileKey=\"fails_later.exe\" ExeCommand=\"\" Execute=\"deferred\" Impersonate=\"no\" Return=\"check\"/>\n")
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
file(SHA256 "${PAYLOAD}" payload_sum)
string(SHA256 wxs_sum "${wxs}")
string(UUID package_code NAMESPACE ${namespace} NAME "${wxs_sum} ${payload_sum}" TYPE SHA1 UPPER)

# The package is built where its vdtunreg.exe is, as the example's Source
# names the file.
get_filename_component(dir "${PAYLOAD}" DIRECTORY)
get_filename_component(name "${OUTPUT}" NAME_WLE)
set(source "${dir}/${name}.wxs")
file(WRITE "${source}" "${wxs}")
execute_process(COMMAND date -u -d @${EPOCH} "+%Y-%m-%d %H:%M:%S" OUTPUT_VARIABLE time OUTPUT_STRIP_TRAILING_WHITESPACE)
file(REMOVE "${OUTPUT}")
# The clock only: the cabinet keeps each file's own time, which the build
# sets to the release's, and which faketime would shift by the time the
# build took (Debian 13's libfaketime fakes stat() too, unless NO_FAKE_STAT).
set(at_release_time ${CMAKE_COMMAND} -E env TZ=UTC NO_FAKE_STAT=1 ${FAKETIME} -f "@${time}")
execute_process(COMMAND ${at_release_time} ${WIXL} -o "${OUTPUT}" "${source}"
  WORKING_DIRECTORY "${dir}" RESULT_VARIABLE status OUTPUT_VARIABLE output ERROR_VARIABLE output)
if(status EQUAL 0)
  # Title, author and template as wixl wrote them; the package code.
  execute_process(COMMAND ${at_release_time} ${MSIBUILD} "${OUTPUT}" -s Vardelmont Vardelmont "Intel;1033"
      "{${package_code}}"
    RESULT_VARIABLE status OUTPUT_VARIABLE output ERROR_VARIABLE output)
endif()
if(NOT status EQUAL 0)
  file(REMOVE "${OUTPUT}")
  message(FATAL_ERROR "building ${OUTPUT} failed (${status}):\n${output}")
endif()
