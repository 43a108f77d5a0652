# Included by the checks that build (and package) vdtunreg.exe from a copy of
# the source.

# Stops the check, with WHAT, unless files A and B are the same bytes.
function(expect_same_file a b what)
  execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files "${a}" "${b}" RESULT_VARIABLE differ)
  if(differ)
    message(FATAL_ERROR "${what}")
  endif()
endfunction()

# Copies the source tree (without .git and build/) to SOURCE.
function(copy_source from source)
  file(COPY "${from}/" DESTINATION "${source}"
    PATTERN ".git" EXCLUDE
    PATTERN "build" EXCLUDE)
endfunction()

# Configures SOURCE in SOURCE/build if it is not yet, as the build under
# test is (with SETTINGS, its -D options that decide what a copy needs, and
# ISCC_TEMPLATE, the Wine prefix of the build under test that the Inno Setup
# compiler ran in, for the copy's to start from), and builds
# vdtunreg.exe there; stops the check with the build's output if either
# fails.
function(build_vdtunreg source)
  set(build "${source}/build")
  set(status 0)
  if(NOT EXISTS "${build}/CMakeCache.txt")
    execute_process(
      COMMAND ${CMAKE_COMMAND} -S "${source}" -B "${build}" -G "${GENERATOR}"
        --toolchain "${TOOLCHAIN}" -DCMAKE_BUILD_TYPE=MinSizeRel ${SETTINGS}
        "-DVDTUNREG_ISCC_TEMPLATE=${ISCC_TEMPLATE}"
      OUTPUT_VARIABLE output ERROR_VARIABLE output RESULT_VARIABLE status)
  endif()
  if(status EQUAL 0)
    execute_process(COMMAND ${CMAKE_COMMAND} --build "${build}" --target vdtunreg
      OUTPUT_VARIABLE output ERROR_VARIABLE output RESULT_VARIABLE status)
  endif()
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "cannot build in ${source}:\n${output}")
  endif()
endfunction()

# The first of the release's two unsigned builds, into VARIABLE: BUILT, the
# build under test, where its SOURCE says "signed no"; else the release's
# own first build in the folder OUT that scripts/release was given, as a
# signed build is no match for an unsigned copy.
function(release_first_build built out variable)
  file(STRINGS "${built}/SOURCE" signed REGEX "^signed ")
  if(signed STREQUAL "signed no")
    set(${variable} "${built}" PARENT_SCOPE)
  else()
    set(${variable} "${out}/builds/first/build/release" PARENT_SCOPE)
  endif()
endfunction()
