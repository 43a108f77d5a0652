# Builds, on Windows with WiX 4 or later and its Util extension, the kit's
# Windows Installer packages from the examples' v4 sources, under the
# kit's names, around the kit's own programs: for the installer program to
# take in place of the kit's wixl-built ones (each PATH replaces the file of
# its name), and to compare with them (--group msi-tables).
#   cmake -DWIX=<wix.exe> -DKIT=<the unpacked kit> -DOUTPUT=<folder> -P wix_packages.cmake
cmake_minimum_required(VERSION 3.25)
include(${CMAKE_CURRENT_LIST_DIR}/msi_packages.cmake)
include(${CMAKE_CURRENT_LIST_DIR}/../names.cmake)
include(${CMAKE_CURRENT_LIST_DIR}/../../cmake/tuple.cmake)
# Windows paths, as PowerShell gives them, in CMake's form.
foreach(path WIX KIT OUTPUT)
  file(TO_CMAKE_PATH "${${path}}" ${path})
endforeach()
get_filename_component(examples "${CMAKE_CURRENT_LIST_DIR}/../../examples/wix" ABSOLUTE)

# Each payload in a folder of its own, as vdtunreg.exe.
set(payloads "vdtunreg|vdtunreg.exe" "recorder|recorder.exe" "exit-1|exit_1.exe" "fails-later|vdtunreg.exe")
foreach(payload IN LISTS payloads)
  vdtunreg_unpack("${payload}" variant program)
  file(MAKE_DIRECTORY "${OUTPUT}/payload/${variant}")
  file(COPY_FILE "${KIT}/${program}" "${OUTPUT}/payload/${variant}/vdtunreg.exe")
endforeach()
file(COPY_FILE "${KIT}/exit_1.exe" "${OUTPUT}/payload/fails-later/${VDTUNREG_KIT_FAILS_LATER}.exe")

foreach(package IN LISTS VDTUNREG_MSI_PACKAGES)
  vdtunreg_unpack("${package}" name variant version example)
  set(failing "")
  if(name STREQUAL VDTUNREG_KIT_FAILS_LATER)
    set(failing -DFAILS_LATER=${VDTUNREG_KIT_FAILS_LATER}.exe)
  endif()
  message(STATUS "wix build examples/wix/${example}.wxs (msi-${name}.msi)")
  execute_process(COMMAND ${CMAKE_COMMAND} "-DWIX=${WIX}" -DWXS=${examples}/${example}.wxs
      -DPAYLOAD=${OUTPUT}/payload/${variant}/vdtunreg.exe -DOUTPUT=${OUTPUT}/msi-${name}.msi -DNAME=${name}
      -DVERSION=${version} ${failing} -P ${CMAKE_CURRENT_LIST_DIR}/build_msi.cmake
    RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "msi-${name}.msi did not build")
  endif()
endforeach()
