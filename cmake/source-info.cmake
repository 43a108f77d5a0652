# Writes SOURCE, which tells which source a build was made from:
#   version <version>
#   commit <commit>[+changes] | unknown
# The commit is COMMIT where given; else git's HEAD of SOURCE_DIR, with
# "+changes" where the files differ from it (untracked ones too), as long
# as SOURCE_DIR is the top of that clone: a copy of the source inside
# another clone (a test's, under its build folder) is not that clone's
# commit.  Without git, or outside a clone, "unknown".  OUTPUT is written
# only when its text changes, so that what depends on it is not rebuilt.
#   cmake [-DGIT=<git>] -DSOURCE_DIR=... -DVERSION=... [-DCOMMIT=...] -DOUTPUT=... -P source-info.cmake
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

file(WRITE "${OUTPUT}.new" "version ${VERSION}\ncommit ${commit}\n")
file(COPY_FILE "${OUTPUT}.new" "${OUTPUT}" ONLY_IF_DIFFERENT)
file(REMOVE "${OUTPUT}.new")
