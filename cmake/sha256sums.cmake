# Writes a SHA256SUMS file, in the format that `sha256sum -c` checks, for
# files that sit together in one folder, a README that sits there as
# README.md, and files of the source tree that sit at their own paths
# below it:
#   cmake -DOUTPUT=<SHA256SUMS> -DFILES=<file;file...> -DREADME=<file>
#         [-DTREE_ROOT=<source folder> -DTREE=<path;path...>] -P sha256sums.cmake
cmake_minimum_required(VERSION 3.25)

set(sums "")
foreach(file IN LISTS FILES)
  file(SHA256 "${file}" sum)
  get_filename_component(name "${file}" NAME)
  string(APPEND sums "${sum}  ${name}\n")
endforeach()
file(SHA256 "${README}" sum)
string(APPEND sums "${sum}  README.md\n")
foreach(path IN LISTS TREE)
  file(SHA256 "${TREE_ROOT}/${path}" sum)
  string(APPEND sums "${sum}  ${path}\n")
endforeach()
file(WRITE "${OUTPUT}" "${sums}")
