# Signs a Windows program in place with Authenticode (SHA-256), as the last
# step of linking it, under its own name (vdtunreg for vdtunreg.exe):
#   cmake -DOSSLSIGNCODE=... -DEXE=... -DCERT=<PKCS#12> -DPASSWORD_FILE=...
#         [-DTIMESTAMP_URL=...] -P sign_exe.cmake
# osslsigncode reads the password from its file itself, so it is on no
# command line.  The signed exe is written beside the unsigned one and put
# in its place only once signing has succeeded; if it fails, the exe is
# removed too, so that no unsigned exe passes for a signed one and the next
# build links and signs it again.
cmake_minimum_required(VERSION 3.25)

get_filename_component(name "${EXE}" NAME_WE)
set(signed "${EXE}.signed")
file(REMOVE "${signed}")
set(timestamp "")
if(TIMESTAMP_URL)
  set(timestamp -ts "${TIMESTAMP_URL}")
endif()
execute_process(
  COMMAND ${OSSLSIGNCODE} sign -pkcs12 "${CERT}" -readpass "${PASSWORD_FILE}" -h sha256
    -n "${name}" ${timestamp} -in "${EXE}" -out "${signed}"
  RESULT_VARIABLE status OUTPUT_VARIABLE output ERROR_VARIABLE output)
if(NOT status EQUAL 0 OR NOT EXISTS "${signed}")
  file(REMOVE "${signed}" "${EXE}")
  message(FATAL_ERROR "signing ${EXE} with ${CERT} failed (a wrong password, or not a PKCS#12 "
    "file with a code-signing key?); the unsigned exe is removed. osslsigncode said:\n${output}")
endif()
file(RENAME "${signed}" "${EXE}")
