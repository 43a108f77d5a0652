# Cuts the release as CI's release workflow does (scripts/release), with a
# throwaway certificate, into WORK_DIR/out: its first build the build under
# test (BUILT), unless that is signed, when the script builds both of its
# own.  The script fails unless the two unsigned builds' zips are
# the same bytes and each signed program without its signature is the
# unsigned one.  Checked here: the release holds the two zips,
# SHA256SUMS of them, and notes.md (ReleaseNotes.TakenFromTheChangelog
# reads it, and signing.signed and SignedZips.* the signed zips).  The release's output,
# with its builds' commands in full, goes to WORK_DIR/release.log, and the
# certificate to WORK_DIR/certificate, for signing.signed.
#   cmake -DSOURCE_DIR=... -DWORK_DIR=... -DBUILT=<build folder> -DVERSION=... -DOPENSSL=...
#         -DZIP_NAME=... -DCONFORMANCE_ZIP_NAME=... -P release.cmake

cmake_minimum_required(VERSION 3.25)
include(${CMAKE_CURRENT_LIST_DIR}/../binary/copy_and_build.cmake)
include(${CMAKE_CURRENT_LIST_DIR}/../signing/certificate.cmake)

file(REMOVE_RECURSE "${WORK_DIR}")
test_certificate("${WORK_DIR}/certificate")
release_first_build("${BUILT}" "${WORK_DIR}/out" first)
set(reuse "")
if(first STREQUAL BUILT)
  set(reuse --reuse "${BUILT}")
endif()
set(log "${WORK_DIR}/release.log")
execute_process(
  COMMAND ${CMAKE_COMMAND} -E env --unset=VDTUNREG_SIGNING_TIMESTAMP_URL VERBOSE=1
    "VDTUNREG_SIGNING_CERT=${WORK_DIR}/certificate/signing.p12"
    "VDTUNREG_SIGNING_PASSWORD_FILE=${WORK_DIR}/certificate/signing.password"
    bash "${SOURCE_DIR}/scripts/release" ${reuse} "${WORK_DIR}/out"
  OUTPUT_FILE "${log}" ERROR_FILE "${log}" RESULT_VARIABLE status)
file(STRINGS "${log}" said REGEX "^release: ")
list(JOIN said "\n" said)
if(NOT status EQUAL 0)
  file(READ "${log}" output)
  message(FATAL_ERROR "scripts/release fails (${status}):\n${output}")
endif()

set(release "${WORK_DIR}/out/release")
file(GLOB entries RELATIVE "${release}" "${release}/*")
set(zips ${ZIP_NAME}.zip ${CONFORMANCE_ZIP_NAME}.zip)
set(expected ${zips} SHA256SUMS notes.md)
list(SORT entries)
list(SORT expected)
if(NOT entries STREQUAL expected)
  message(FATAL_ERROR "the release holds [${entries}], not [${expected}]:\n${said}")
endif()
set(sums "")
foreach(zip IN LISTS zips)
  file(SHA256 "${release}/${zip}" sum)
  string(APPEND sums "${sum}  ${zip}\n")
endforeach()
file(READ "${release}/SHA256SUMS" released_sums)
if(NOT released_sums STREQUAL sums)
  message(FATAL_ERROR "the release's SHA256SUMS is [${released_sums}], not [${sums}]")
endif()

# The signing builds vdtunreg.exe again from the source, and signs nothing
# where a zip's is another: here the unsigned one with a byte added, as a
# job that the zips came from could have left it.
set(forged "${WORK_DIR}/forged")
file(MAKE_DIRECTORY "${forged}/release")
set(sums "")
foreach(zip IN LISTS zips)
  string(REGEX REPLACE "\\.zip$" "" name "${zip}")
  file(MAKE_DIRECTORY "${forged}/packing/${name}")
  file(COPY_FILE "${first}/vdtunreg.exe" "${forged}/packing/${name}/vdtunreg.exe")
  file(APPEND "${forged}/packing/${name}/vdtunreg.exe" "x")
  execute_process(COMMAND ${CMAKE_COMMAND} -E tar cf "${forged}/release/${zip}" --format=zip -- "${name}/vdtunreg.exe"
    WORKING_DIRECTORY "${forged}/packing" COMMAND_ERROR_IS_FATAL ANY)
  file(SHA256 "${forged}/release/${zip}" sum)
  string(APPEND sums "${sum}  ${zip}\n")
endforeach()
file(WRITE "${forged}/release/SHA256SUMS" "${sums}")
execute_process(
  COMMAND ${CMAKE_COMMAND} -E env --unset=VDTUNREG_SIGNING_TIMESTAMP_URL
    "VDTUNREG_SIGNING_CERT=${WORK_DIR}/certificate/signing.p12"
    "VDTUNREG_SIGNING_PASSWORD_FILE=${WORK_DIR}/certificate/signing.password"
    bash "${SOURCE_DIR}/scripts/release" --sign "${forged}"
  RESULT_VARIABLE status OUTPUT_VARIABLE output ERROR_VARIABLE output)
set(sums_after "")
foreach(zip IN LISTS zips)
  file(SHA256 "${forged}/release/${zip}" sum)
  string(APPEND sums_after "${sum}  ${zip}\n")
endforeach()
if(status EQUAL 0 OR NOT sums_after STREQUAL sums
   OR NOT output MATCHES "release: ${ZIP_NAME}\\.zip's vdtunreg\\.exe is not the exe preset's build of commit ")
  message(FATAL_ERROR "scripts/release --sign over a zip whose vdtunreg.exe is not the source's build "
    "succeeded (${status}), changed the zips, or did not say so:\n${output}")
endif()
