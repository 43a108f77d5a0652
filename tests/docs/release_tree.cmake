# Lays out in WORK what the release zip carries of the source tree SOURCE,
# at the paths that the zip gives them: its README, and the files of
# cmake/release-tree.cmake.  links_test checks the links there, as the
# reader of the unpacked zip follows them.
#   cmake -DSOURCE=<folder> -DWORK=<folder> -P release_tree.cmake
cmake_minimum_required(VERSION 3.25)

include(${CMAKE_CURRENT_LIST_DIR}/../../cmake/release-tree.cmake)
vdtunreg_release_tree("${SOURCE}" tree)
file(REMOVE_RECURSE "${WORK}")
file(MAKE_DIRECTORY "${WORK}")
foreach(path IN LISTS tree ITEMS README.md)
  get_filename_component(folder "${WORK}/${path}" DIRECTORY)
  file(COPY "${SOURCE}/${path}" DESTINATION "${folder}")
endforeach()
