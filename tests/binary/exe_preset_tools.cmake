# Runs the "exe" workflow preset (the README's `cmake --workflow --preset
# exe`: configure, build, and the binary checks) in a copy of the source,
# with nothing in reach but what `scripts/setup build` installs: CMake,
# make and mingw-w64.  A change that makes the preset need any other
# program (NSIS, Wine, a compiler for this host) fails here, even on a
# machine that has that program.
#  - PATH holds links to those tools alone.
#  - A toolchain file that includes the real one keeps every find_*() out
#    of the system's own folders, which CMake searches beside PATH; the
#    copies of the source that the binary checks build are configured
#    with the same toolchain file, and so are held to it too.  It names
#    make by its own path: make runs its recursive calls as $(MAKE),
#    unquoted, which must not be the link in the tools' folder, whose path
#    holds the clone's, and so perhaps a space.
# The preset is run as it stands, through an inheriting one in the copy's
# CMakeUserPresets.json that changes only the toolchain file.
#   cmake -DSOURCE_DIR=... -DWORK_DIR=... -DTOOLCHAIN=<the real toolchain file>
#         -DCOMPILER=<mingw-w64's g++> -DMAKE=<make> -P exe_preset_tools.cmake

cmake_minimum_required(VERSION 3.25)
include(${CMAKE_CURRENT_LIST_DIR}/copy_and_build.cmake)

file(REMOVE_RECURSE "${WORK_DIR}")
set(source "${WORK_DIR}/vdtunreg")
copy_source("${SOURCE_DIR}" "${source}")

# The tools: CMake's own programs, make, and every program of mingw-w64's
# target triplet (the compilers, windres, and the binutils they call).
set(tools "${WORK_DIR}/tools")
file(MAKE_DIRECTORY "${tools}")
get_filename_component(cmake_dir "${CMAKE_COMMAND}" DIRECTORY)
get_filename_component(compiler_dir "${COMPILER}" DIRECTORY)
get_filename_component(compiler_name "${COMPILER}" NAME)
string(REGEX REPLACE "-g\\+\\+.*$" "" triplet "${compiler_name}")
file(GLOB mingw "${compiler_dir}/${triplet}-*")
foreach(tool "${cmake_dir}/cmake" "${cmake_dir}/ctest" "${cmake_dir}/cpack" "${MAKE}" ${mingw})
  get_filename_component(name "${tool}" NAME)
  file(CREATE_LINK "${tool}" "${tools}/${name}" SYMBOLIC)
endforeach()

# Every folder that CMake would look in for a program, but the tools'.
set(ignored "")
string(REPLACE ":" ";" path_dirs "$ENV{PATH}")
foreach(prefix /usr /usr/local / /opt)
  foreach(sub bin sbin)
    string(REGEX REPLACE "//" "/" dir "${prefix}/${sub}")
    list(APPEND path_dirs "${dir}")
  endforeach()
endforeach()
foreach(dir IN LISTS path_dirs)
  if(dir)
    file(REAL_PATH "${dir}" real)
    list(APPEND ignored "${dir}" "${real}")
  endif()
endforeach()
list(REMOVE_DUPLICATES ignored)
file(WRITE "${WORK_DIR}/tools-only.cmake"
  "include(\"${TOOLCHAIN}\")\n"
  "set(CMAKE_IGNORE_PATH \"${ignored}\")\n"
  "set(CMAKE_IGNORE_PREFIX_PATH \"/usr;/usr/local;/;/opt\")\n"
  "set(CMAKE_MAKE_PROGRAM \"${MAKE}\" CACHE FILEPATH \"make, by its own path\")\n")

file(WRITE "${source}/CMakeUserPresets.json" "{
  \"version\": 6,
  \"configurePresets\": [
    {\"name\": \"tools-only\", \"inherits\": \"exe\", \"toolchainFile\": \"${WORK_DIR}/tools-only.cmake\"}
  ],
  \"buildPresets\": [{\"name\": \"tools-only\", \"inherits\": \"exe\", \"configurePreset\": \"tools-only\"}],
  \"testPresets\": [{\"name\": \"tools-only\", \"inherits\": \"exe\", \"configurePreset\": \"tools-only\"}],
  \"workflowPresets\": [
    {\"name\": \"tools-only\", \"steps\": [
      {\"type\": \"configure\", \"name\": \"tools-only\"},
      {\"type\": \"build\", \"name\": \"tools-only\"},
      {\"type\": \"test\", \"name\": \"tools-only\"}
    ]}
  ]
}
")

execute_process(
  COMMAND ${CMAKE_COMMAND} -E env "PATH=${tools}" ${CMAKE_COMMAND} --workflow --preset tools-only
  WORKING_DIRECTORY "${source}"
  OUTPUT_VARIABLE output ERROR_VARIABLE output RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "the exe preset needs more than CMake, make and mingw-w64 "
    "(PATH held only ${tools}; the system's folders were out of reach):\n${output}")
endif()
file(REMOVE_RECURSE "${WORK_DIR}")
