# One case of signing vdtunreg.exe:
#   signed                 in the release that scripts/release cut with the
#                          test certificate (the fixture release.script):
#                          the checks of the binary's bytes pass on the
#                          signed exe; the password is nowhere in the
#                          release's output, its signing's files or the
#                          release.  Its zips against the first unsigned
#                          build's are SignedZips, and its notes
#                          ReleaseNotes.TakenFromTheChangelog
#                          (tests/release)
#   missing_cert           configure fails, naming the missing certificate
#   missing_password_file  configure fails, naming the missing password file
#   password_file_only     configure fails, asking for the certificate too
#   wrong_password         the build fails, saying so, and leaves no exe; a
#                          second build fails again
#   timestamp_unreachable  with two timestamp servers that do not answer,
#                          the build fails naming both, tried in turn, and
#                          not the password, and leaves no exe
# Each case but signed configures a copy of the source, with a throwaway
# certificate of its own.
#   cmake -DCASE=signed -DBUILT=<the build under test> -DOUT=<the release's folder> -DLOG=<the release's output>
#         -DWORK_DIR=... -DSOURCE_DIR=... -DOSSLSIGNCODE=...
#         -DVERSION=... -DZIP_NAME=... -DCONFORMANCE_ZIP_NAME=... -P signing.cmake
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
  release_first_build("${BUILT}" "${OUT}" first)
  # The signed zips against the unsigned, entry by entry, are SignedZips
  # (tests/release/zip_checks.h); here the release zip is unpacked for its
  # signed vdtunreg.exe.
  file(MAKE_DIRECTORY "${WORK_DIR}/signed")
  execute_process(COMMAND ${CMAKE_COMMAND} -E tar xf "${RELEASE}/${ZIP_NAME}.zip" WORKING_DIRECTORY "${WORK_DIR}/signed"
    COMMAND_ERROR_IS_FATAL ANY)

  # The checks of the binary that read the file, on the signed exe.
  foreach(check format imports hardening resources size)
    run(${CMAKE_COMMAND} -DCHECK=${check} "-DEXE=${WORK_DIR}/signed/${ZIP_NAME}/vdtunreg.exe" -DVERSION=${VERSION}
      -DBASELINE=${first}/tests/binary/nothing.exe -P ${CMAKE_CURRENT_LIST_DIR}/../binary/inspect_exe.cmake)
    if(NOT status EQUAL 0)
      message(FATAL_ERROR "the binary check ${check} fails on the signed vdtunreg.exe:\n${output}")
    endif()
  endforeach()

  # The password was read by openssl and osslsigncode from its file alone:
  # it is in no output of the release, and in no file of the release or of
  # its signing.
  file(READ "${LOG}" log)
  string(FIND "${log}" "${test_password}" at)
  if(NOT at EQUAL -1)
    message(FATAL_ERROR "the release's output shows the signing password")
  endif()
  file(GLOB_RECURSE files "${OUT}/signing/*" "${RELEASE}/*")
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

elseif(CASE STREQUAL "timestamp_unreachable")
  # Ports 9 and 7 (discard, echo): nothing listens there.
  set(servers "http://127.0.0.1:9/ http://127.0.0.1:7/")
  configure(-DVDTUNREG_SIGNING_CERT=${cert} -DVDTUNREG_SIGNING_PASSWORD_FILE=${password_file}
    "-DVDTUNREG_SIGNING_TIMESTAMP_URL=${servers}")
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "configure fails:\n${output}")
  endif()
  run(${CMAKE_COMMAND} --build "${build}" --target vdtunreg)
  if(status EQUAL 0)
    message(FATAL_ERROR "the build succeeds with no timestamp server that answers")
  endif()
  expect_text("${output}" "no timestamp server gave it a timestamp (tried http://127.0.0.1:9/, http://127.0.0.1:7/:"
    "the failed build")
  string(FIND "${output}" "wrong password" at)
  if(NOT at EQUAL -1 OR EXISTS "${exe}" OR EXISTS "${exe}.signed")
    message(FATAL_ERROR "the failed build blames the password, or left an exe behind:\n${output}")
  endif()

else()
  message(FATAL_ERROR "unknown CASE \"${CASE}\"")
endif()
file(REMOVE_RECURSE "${WORK_DIR}")
