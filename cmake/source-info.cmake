# Writes SOURCE, which tells which source a build was made from, and
# whether its programs are signed:
#   version <version>
#   commit <commit>[+changes] | unknown
#   signed no | signed by <the signing certificate's subject>
# The commit is COMMIT where given; else git's HEAD of SOURCE_DIR, with
# "+changes" where the files differ from it (untracked ones too), as long
# as SOURCE_DIR is the top of that clone: a copy of the source inside
# another clone (a test's, under its build folder) is not that clone's
# commit.  Without git, or outside a clone, "unknown".  The subject is
# read with OPENSSL from the PKCS#12 file CERT, whose password openssl reads
# from PASSWORD_FILE itself, and is written as Windows shows it, to compare
# with the exe's Digital Signatures tab: its parts in the reverse of the
# order the certificate holds them, as RFC 2253 writes a name, with ", "
# between them ("CN=..., O=..., C=..." for most certificates).  OUTPUT is
# written only when its text changes, so that what depends on it is not
# rebuilt.
#   cmake [-DGIT=<git>] -DSOURCE_DIR=... -DVERSION=... [-DCOMMIT=...]
#         [-DOPENSSL=... -DCERT=... -DPASSWORD_FILE=...] -DOUTPUT=... -P source-info.cmake
cmake_minimum_required(VERSION 3.25)

set(commit unknown)
if(COMMIT)
  set(commit "${COMMIT}")
elseif(GIT)
  execute_process(COMMAND ${GIT} -C "${SOURCE_DIR}" rev-parse --show-toplevel HEAD
    RESULT_VARIABLE status OUTPUT_VARIABLE lines ERROR_QUIET OUTPUT_STRIP_TRAILING_WHITESPACE)
  string(REPLACE "\n" ";" lines "${lines}")
  list(LENGTH lines count)
  if(status EQUAL 0 AND count EQUAL 2)
    list(GET lines 0 top)
    list(GET lines 1 head)
    file(REAL_PATH "${top}" top)
    file(REAL_PATH "${SOURCE_DIR}" source)
    if(top STREQUAL source)
      set(commit "${head}")
      execute_process(COMMAND ${GIT} -C "${SOURCE_DIR}" status --porcelain
        RESULT_VARIABLE status OUTPUT_VARIABLE changes ERROR_QUIET)
      if(NOT status EQUAL 0 OR NOT changes STREQUAL "")
        string(APPEND commit "+changes")
      endif()
    endif()
  endif()
endif()

set(signed no)
if(CERT)
  execute_process(
    COMMAND ${OPENSSL} pkcs12 -in "${CERT}" -passin "file:${PASSWORD_FILE}" -nokeys -clcerts
    COMMAND ${OPENSSL} x509 -noout -subject
      -nameopt esc_2253,esc_ctrl,esc_msb,utf8,dump_nostr,dump_unknown,dump_der,sep_comma_plus_space,dn_rev,sname
    RESULTS_VARIABLE statuses OUTPUT_VARIABLE subject ERROR_VARIABLE errors OUTPUT_STRIP_TRAILING_WHITESPACE)
  if(NOT statuses STREQUAL "0;0" OR NOT subject MATCHES "^subject=(.+)$")
    message(FATAL_ERROR "cannot read the subject of the signing certificate ${CERT} (a wrong password, "
      "or not a PKCS#12 file?); openssl said:\n${errors}")
  endif()
  set(signed "by ${CMAKE_MATCH_1}")
endif()

file(WRITE "${OUTPUT}.new" "version ${VERSION}\ncommit ${commit}\nsigned ${signed}\n")
file(COPY_FILE "${OUTPUT}.new" "${OUTPUT}" ONLY_IF_DIFFERENT)
file(REMOVE "${OUTPUT}.new")
