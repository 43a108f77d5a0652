# One case of signing vdtunreg.exe:
#   signed                 in the release that scripts/release cut with the
#                          test certificate (the fixture release.script):
#                          vdtunreg.exe and the two conformance programs
#                          verify against the test's certificate (the script
#                          has checked that without their signatures they
#                          are the unsigned build); the binary checks pass
#                          on the signed build; the release zips carry the
#                          signed programs, with SHA256SUMS that match, and
#                          a SOURCE that names the certificate's subject;
#                          the password is nowhere in the release's output,
#                          the signed build's files or the release
#   missing_cert           configure fails, naming the missing certificate
#   missing_password_file  configure fails, naming the missing password file
#   password_file_only     configure fails, asking for the certificate too
#   wrong_password         the build fails, saying so, and leaves no exe; a
#                          second build fails again
# Each case but signed configures a copy of the source, with a throwaway
# certificate of its own.
#   cmake -DCASE=signed -DBUILD=<the signed build> -DRELEASE=<its release folder> -DLOG=<the release's output>
#         -DCERTIFICATE=<the test certificate's folder> -DWORK_DIR=... -DSOURCE_DIR=... -DOSSLSIGNCODE=...
#         -DCTEST=... -DZIP_NAME=... -DCONFORMANCE_ZIP_NAME=... -P signing.cmake
#   cmake -DCASE=<another> -DSOURCE_DIR=... -DWORK_DIR=... -DTOOLCHAIN=... -DGENERATOR=... -DOPENSSL=...
#         -DOSSLSIGNCODE=... [-DISCC_TEMPLATE=<the prefix the build under test ran ISCC in>] -P signing.cmake

cmake_minimum_required(VERSION 3.25)
include(${CMAKE_CURRENT_LIST_DIR}/../binary/copy_and_build.cmake)
include(${CMAKE_CURRENT_LIST_DIR}/certificate.cmake)

foreach(tool OPENSSL OSSLSIGNCODE)
  if(NOT EXISTS "${${tool}}" AND NOT (tool STREQUAL "OPENSSL" AND CASE STREQUAL "signed"))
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

if(CASE STREQUAL "signed")
  set(exe "${BUILD}/vdtunreg.exe")
  # The programs that ship signed verify against the test's certificate.
  foreach(signed IN ITEMS "${exe}" "${BUILD}/kit/vdtunreg-conformance.exe"
                          "${BUILD}/kit/vdtunreg-installer-conformance.exe")
    run(${OSSLSIGNCODE} verify -CAfile "${CERTIFICATE}/cert.pem" -in "${signed}")
    if(NOT status EQUAL 0)
      message(FATAL_ERROR "${signed} does not verify against the test certificate:\n${output}")
    endif()
  endforeach()

  # The checks of the signed exe itself, but those that build unsigned
  # copies of the source of their own (reproducible builds, which the
  # release compares the signed programs with; incremental builds; the exe
  # preset's tools), which have nothing to say about it.
  run(${CTEST} --test-dir "${BUILD}" --output-on-failure -E "^binary\\.(reproducible|incremental|exe_preset_tools)$")
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "the binary checks fail on the signed ${exe}:\n${output}")
  endif()

  # The release's zips carry the signed programs, and say who signed them.
  file(READ "${BUILD}/SOURCE" source_info)
  if(NOT source_info MATCHES "\nsigned by ${test_subject}\n$")
    message(FATAL_ERROR "the signed build's SOURCE does not say \"signed by ${test_subject}\": [${source_info}]")
  endif()
  expect_release_zips("${RELEASE}" "${BUILD}" "${WORK_DIR}/unpacked")

  # The password was read by openssl and osslsigncode from its file alone:
  # it is in no output of the release (its builds' commands in full), and
  # in no file of the signed build or the release, but the Wine prefix that
  # the Inno Setup compiler ran in: Wine's own system, which nothing of the
  # build reaches.
  file(READ "${LOG}" log)
  string(FIND "${log}" "${test_password}" at)
  if(NOT at EQUAL -1)
    message(FATAL_ERROR "the release's output shows the signing password")
  endif()
  file(GLOB_RECURSE files "${BUILD}/*" "${RELEASE}/*")
  list(FILTER files EXCLUDE REGEX "^${BUILD}/kit/packages/iscc-prefix/")
  foreach(file IN LISTS files)
    file(STRINGS "${file}" found REGEX "${test_password}")
    if(found)
      message(FATAL_ERROR "${file} holds the signing password")
    endif()
  endforeach()
  file(REMOVE_RECURSE "${WORK_DIR}")
  return()
endif()

test_certificate("${WORK_DIR}")
set(cert "${WORK_DIR}/signing.p12")
set(password_file "${WORK_DIR}/signing.password")
set(source "${WORK_DIR}/vdtunreg")
set(build "${source}/build")
set(exe "${build}/vdtunreg.exe")
copy_source("${SOURCE_DIR}" "${source}")
function(configure)
  run(${CMAKE_COMMAND} -S "${source}" -B "${build}" -G "${GENERATOR}" --toolchain "${TOOLCHAIN}"
    -DCMAKE_BUILD_TYPE=MinSizeRel "-DVDTUNREG_ISCC_TEMPLATE=${ISCC_TEMPLATE}" ${ARGN})
  set(status "${status}" PARENT_SCOPE)
  set(output "${output}" PARENT_SCOPE)
endfunction()

if(CASE STREQUAL "missing_cert")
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
