# The state of the source tree that a Windows build is made from: one line
# "<SHA-256 of its contents>  <path>" for each file of SOURCE_DIR that the
# windows preset's build may read, in order of path.  The native tests run
# that build's programs and read its packages by path, so they check first
# that it was built from the tree they are in as it is now: a build from
# another commit, or from before a file was changed, added or removed,
# would be tested in its place.
#
# Left out: .git, build/ and any other folder that holds a CMakeCache.txt
# (a build, of the tree or of a copy), and what the Windows build never
# reads (below: the native preset's own tests, the CI, the scripts that run
# the builds), where a change calls for no new Windows build.  A folder new
# to the tree is read, so the list errs towards a build too many.
#
#   cmake -DSOURCE_DIR=... -DWRITE=<file> -P tree-state.cmake
#     writes the state to the file, only when it changes;
#   cmake -DSOURCE_DIR=... -DCHECK=<file> -DBUILD=<the build> -P tree-state.cmake
#     fails, naming BUILD and the files that differ, when the state written
#     there is not the tree's now.
cmake_minimum_required(VERSION 3.25)

set(not_read .ci .github scripts standin tests/docs tests/installer tests/release tests/signing tests/standin_run.h
  tests/support tests/unit tests/vdtunreg_main.h tests/workflow)

# Appends the state lines of the files under DIR (relative to SOURCE_DIR,
# "" for the top) to the variable lines.
function(tree_state_of dir)
  if(dir STREQUAL "")
    set(path "${SOURCE_DIR}")
    set(prefix "")
  else()
    set(path "${SOURCE_DIR}/${dir}")
    set(prefix "${dir}/")
  endif()
  file(GLOB entries LIST_DIRECTORIES true RELATIVE "${path}" "${path}/*" "${path}/.*")
  list(SORT entries)
  foreach(entry IN LISTS entries)
    set(relative "${prefix}${entry}")
    if(entry STREQUAL ".git" OR relative STREQUAL "build" OR relative IN_LIST not_read)
      continue()
    endif()
    if(IS_DIRECTORY "${path}/${entry}")
      if(NOT EXISTS "${path}/${entry}/CMakeCache.txt")
        tree_state_of("${relative}")
      endif()
    else()
      file(SHA256 "${path}/${entry}" hash)
      list(APPEND lines "${hash}  ${relative}")
    endif()
  endforeach()
  set(lines "${lines}" PARENT_SCOPE)
endfunction()

set(lines "")
tree_state_of("")

if(WRITE)
  list(JOIN lines "\n" text)
  file(WRITE "${WRITE}.new" "${text}\n")
  file(COPY_FILE "${WRITE}.new" "${WRITE}" ONLY_IF_DIFFERENT)
  file(REMOVE "${WRITE}.new")
  return()
endif()

set(rebuild "Build it again from this tree (cmake --workflow --preset windows), then run these tests.")
if(NOT EXISTS "${CHECK}")
  message(FATAL_ERROR "${BUILD} is not a finished build of this source tree: it holds no ${CHECK}. ${rebuild}")
endif()
file(STRINGS "${CHECK}" built)
# Each file whose line is in one list and not the other: changed, or in
# one tree only.
set(differ "")
foreach(side built lines)
  if(side STREQUAL "built")
    set(other lines)
  else()
    set(other built)
  endif()
  foreach(line IN LISTS ${side})
    if(NOT line IN_LIST ${other})
      string(REGEX REPLACE "^[0-9a-f]+  " "" file "${line}")
      list(APPEND differ "${file}")
    endif()
  endforeach()
endforeach()
if(differ)
  list(REMOVE_DUPLICATES differ)
  list(SORT differ)
  list(JOIN differ "\n  " shown)
  message(FATAL_ERROR "${BUILD} was built from another state of this source tree: another commit, or before "
    "these files changed, came or went:\n  ${shown}\nIts programs and packages are not this tree's. ${rebuild}")
endif()
message(STATUS "${BUILD} was built from this source tree as it is")
