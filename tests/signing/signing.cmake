# One case of signing vdtunreg.exe, in a copy of the source:
#   signed                 vdtunreg.exe and the two conformance programs are signed
#                          and verify against the test's certificate; without
#                          their signatures they are the unsigned build; the
#                          binary checks pass; the release zips carry them,
#                          with SHA256SUMS that match;
#                          the password is nowhere in the build's output or
#                          files
#   missing_cert           configure fails, naming the missing certificate
#   missing_password_file  configure fails, naming the missing password file
#   password_file_only     configure fails, asking for the certificate too
#   wrong_password         the build fails, saying so, and leaves no exe; a
#                          second build fails again
#   cmake -DCASE=... -DSOURCE_DIR=... -DWORK_DIR=... -DTOOLCHAIN=... -DGENERATOR=...
#         -DOPENSSL=... -DOSSLSIGNCODE=... -DCPACK=... -DCTEST=... -DUNSIGNED=<unsigned vdtunreg.exe>
#         -DUNSIGNED_CONFORMANCE=<unsigned vdtunreg-conformance.exe>
#         -DUNSIGNED_INSTALLER=<unsigned vdtunreg-installer-conformance.exe> -DZIP_NAME=... -DCONFORMANCE_ZIP_NAME=...
#         [-DISCC_TEMPLATE=<the prefix the build under test ran ISCC in, for the copy's to start from>]
#         -P signing.cmake

cmake_minimum_required(VERSION 3.25)
include(${CMAKE_CURRENT_LIST_DIR}/../binary/copy_and_build.cmake)

foreach(tool OPENSSL OSSLSIGNCODE)
  if(NOT EXISTS "${${tool}}")
    message(FATAL_ERROR "no ${tool}: install openssl and osslsigncode (scripts/setup test does)")
  endif()
endforeach()

function(run)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE status OUTPUT_VARIABLE output ERROR_VARIABLE output)
  set(status "${status}" PARENT_SCOPE)
  set(output "${output}" PARENT_SCOPE)
endfunction()

# CMake wraps its messages: white space is compared as one space.
function(expect_text text needle what)
  string(REGEX REPLACE "[ \t\r\n]+" " " text "${text}")
  string(FIND "${text}" "${needle}" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "${CASE}: ${what} does not say \"${needle}\":\n${text}")
  endif()
endfunction()

file(REMOVE_RECURSE "${WORK_DIR}")
file(MAKE_DIRECTORY "${WORK_DIR}")

# A throwaway code-signing certificate, its key in a PKCS#12 file that this
# password protects.
set(password "vdtunreg-test-password-5c1e")
set(cert "${WORK_DIR}/signing.p12")
set(password_file "${WORK_DIR}/signing.password")
file(WRITE "${password_file}" "${password}\n")
run(${OPENSSL} req -x509 -newkey rsa:2048 -nodes -days 2 -subj "/CN=vdtunreg test signing"
  -addext extendedKeyUsage=codeSigning -keyout "${WORK_DIR}/key.pem" -out "${WORK_DIR}/cert.pem")
if(status EQUAL 0)
  run(${OPENSSL} pkcs12 -export -inkey "${WORK_DIR}/key.pem" -in "${WORK_DIR}/cert.pem"
    -out "${cert}" -passout "file:${password_file}")
endif()
if(NOT status EQUAL 0)
  message(FATAL_ERROR "openssl cannot make a test certificate:\n${output}")
endif()

set(source "${WORK_DIR}/vdtunreg")
set(build "${source}/build")
set(exe "${build}/vdtunreg.exe")
set(conformance_exe "${build}/kit/vdtunreg-conformance.exe")
set(installer_exe "${build}/kit/vdtunreg-installer-conformance.exe")
copy_source("${SOURCE_DIR}" "${source}")
function(configure)
  run(${CMAKE_COMMAND} -S "${source}" -B "${build}" -G "${GENERATOR}" --toolchain "${TOOLCHAIN}"
    -DCMAKE_BUILD_TYPE=MinSizeRel "-DVDTUNREG_ISCC_TEMPLATE=${ISCC_TEMPLATE}" ${ARGN})
  set(status "${status}" PARENT_SCOPE)
  set(output "${output}" PARENT_SCOPE)
endfunction()

if(CASE STREQUAL "signed")
  configure(-DVDTUNREG_SIGNING_CERT=${cert} -DVDTUNREG_SIGNING_PASSWORD_FILE=${password_file})
  set(log "${output}")
  if(status EQUAL 0)
    run(${CMAKE_COMMAND} --build "${build}" --verbose)
    string(APPEND log "${output}")
  endif()
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "the signed build fails:\n${log}")
  endif()

  # Both programs that ship are signed, and are the unsigned build but for
  # their signatures.
  foreach(program IN ITEMS "${exe}|${UNSIGNED}" "${conformance_exe}|${UNSIGNED_CONFORMANCE}"
                           "${installer_exe}|${UNSIGNED_INSTALLER}")
    string(REPLACE "|" ";" program "${program}")
    list(GET program 0 signed)
    list(GET program 1 unsigned)
    run(${OSSLSIGNCODE} verify -CAfile "${WORK_DIR}/cert.pem" -in "${signed}")
    if(NOT status EQUAL 0)
      message(FATAL_ERROR "${signed} does not verify against the test certificate:\n${output}")
    endif()
    get_filename_component(name "${signed}" NAME)
    run(${OSSLSIGNCODE} remove-signature -in "${signed}" -out "${WORK_DIR}/unsigned-${name}")
    run(${CMAKE_COMMAND} -E compare_files "${WORK_DIR}/unsigned-${name}" "${unsigned}")
    if(NOT status EQUAL 0)
      message(FATAL_ERROR "${signed} without its signature is not the unsigned ${unsigned}")
    endif()
  endforeach()

  # The checks of the signed exe itself; those that build unsigned copies
  # of the source of their own (the release zips, incremental builds, the
  # exe preset's tools) have nothing to say about it.
  run(${CTEST} --test-dir "${build}" --output-on-failure -E "^binary\\.(release_zip|incremental|exe_preset_tools)$")
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "the binary checks fail on the signed ${exe}:\n${output}")
  endif()

  package_release("${build}" UTC)
  vdtunreg_release_tree("${SOURCE_DIR}" tree)
  expect_release_zip("${zip}" "${WORK_DIR}/unpacked" FILES "${exe}" "${build}/SOURCE" TREE_ROOT "${SOURCE_DIR}"
    TREE ${tree})
  kit_files("${build}" kit)
  vdtunreg_kit_tree("${SOURCE_DIR}" kit_tree)
  expect_release_zip("${conformance_zip}" "${WORK_DIR}/unpacked" FILES ${kit} TREE_ROOT "${SOURCE_DIR}" TREE ${kit_tree})

  # The password was read by osslsigncode from its file alone.
  string(FIND "${log}" "${password}" at)
  if(NOT at EQUAL -1)
    message(FATAL_ERROR "the build's output shows the signing password")
  endif()
  # All but the Wine prefix that the Inno Setup compiler ran in: Wine's
  # own system, which nothing of the build reaches.
  file(GLOB_RECURSE files "${build}/*")
  list(FILTER files EXCLUDE REGEX "^${build}/kit/packages/iscc-prefix/")
  foreach(file IN LISTS files)
    file(STRINGS "${file}" found REGEX "${password}")
    if(found)
      message(FATAL_ERROR "${file} holds the signing password")
    endif()
  endforeach()

elseif(CASE STREQUAL "missing_cert")
  configure(-DVDTUNREG_SIGNING_CERT=${WORK_DIR}/absent.p12 -DVDTUNREG_SIGNING_PASSWORD_FILE=${password_file})
  if(status EQUAL 0)
    message(FATAL_ERROR "configure succeeds with a certificate that does not exist")
  endif()
  expect_text("${output}" "VDTUNREG_SIGNING_CERT is ${WORK_DIR}/absent.p12, and there is no such file" "configure")

elseif(CASE STREQUAL "missing_password_file")
  configure(-DVDTUNREG_SIGNING_CERT=${cert} -DVDTUNREG_SIGNING_PASSWORD_FILE=${WORK_DIR}/absent.password)
  if(status EQUAL 0)
    message(FATAL_ERROR "configure succeeds with a password file that does not exist")
  endif()
  expect_text("${output}" "VDTUNREG_SIGNING_PASSWORD_FILE is ${WORK_DIR}/absent.password, and there is no such file"
    "configure")

elseif(CASE STREQUAL "password_file_only")
  configure(-DVDTUNREG_SIGNING_PASSWORD_FILE=${password_file})
  if(status EQUAL 0)
    message(FATAL_ERROR "configure succeeds with a password file and no certificate")
  endif()
  expect_text("${output}" "VDTUNREG_SIGNING_CERT is not set" "configure")

elseif(CASE STREQUAL "wrong_password")
  file(WRITE "${password_file}" "not-the-password\n")
  configure(-DVDTUNREG_SIGNING_CERT=${cert} -DVDTUNREG_SIGNING_PASSWORD_FILE=${password_file})
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "configure fails:\n${output}")
  endif()
  foreach(attempt first second)
    run(${CMAKE_COMMAND} --build "${build}" --target vdtunreg)
    if(status EQUAL 0)
      message(FATAL_ERROR "the ${attempt} build succeeds with the wrong password")
    endif()
    expect_text("${output}" "failed (a wrong password" "the ${attempt} failed build")
    if(EXISTS "${exe}" OR EXISTS "${exe}.signed")
      message(FATAL_ERROR "the ${attempt} failed build left an exe behind")
    endif()
  endforeach()

else()
  message(FATAL_ERROR "unknown CASE \"${CASE}\"")
endif()
file(REMOVE_RECURSE "${WORK_DIR}")
