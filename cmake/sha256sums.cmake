# Writes a SHA256SUMS file, in the format that `sha256sum -c` checks, for
# files that sit together in one folder:
#   cmake -DOUTPUT=<SHA256SUMS> -DFILES=<file;file...> -P sha256sums.cmake
cmake_minimum_required(VERSION 3.25)

set(sums "")
foreach(file IN LISTS FILES)
  file(SHA256 "${file}" sum)
  get_filename_component(name "${file}" NAME)
  string(APPEND sums "${sum}  ${name}\n")
endforeach()
file(WRITE "${OUTPUT}" "${sums}")
