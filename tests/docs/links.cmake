# check_links(<folder> <glob;glob...>), for tests/binary/copy_and_build.cmake
# alone, which checks the links of an unpacked release zip with it: the
# documents' own tests, and any other folder's check, are
# vdtunreg-doc-links (doc_links.cpp), which reads Markdown with cmark.
# This goes once that check runs vdtunreg-doc-links over the zip.
#
# Each relative link must name a file or folder that exists inside the
# folder checked and, after a '#', a heading of that document, as GitHub
# makes its anchors (lower case; spaces to hyphens; punctuation but '-'
# and '_' dropped; a repeated heading gets -1, -2, ...).  Links in fenced
# code blocks and code spans are not checked, nor links with a scheme.

cmake_minimum_required(VERSION 3.25)

# The text of FILE without its fenced code blocks, into VARIABLE.
function(markdown_prose file variable)
  file(READ "${file}" text)
  # A fence holds no backtick of its own in these documents; CMake's
  # regular expressions have no lazy match.
  string(REGEX REPLACE "```[^`]*```" "" text "${text}")
  set(${variable} "${text}" PARENT_SCOPE)
endfunction()

# The anchors of FILE's headings, into VARIABLE.
function(markdown_anchors file variable)
  markdown_prose("${file}" text)
  # Characters that a CMake list would read as structure.
  string(REGEX REPLACE "[][;]" "" text "\n${text}")
  string(REGEX MATCHALL "\n#+ [^\n]*" headings "${text}")
  set(anchors "")
  foreach(heading IN LISTS headings)
    string(REGEX REPLACE "^\n#+ +" "" heading "${heading}")
    string(STRIP "${heading}" heading)
    string(TOLOWER "${heading}" anchor)
    string(REGEX REPLACE "[^a-z0-9 _-]" "" anchor "${anchor}")
    string(REPLACE " " "-" anchor "${anchor}")
    set(unique "${anchor}")
    set(n 0)
    while(unique IN_LIST anchors)
      math(EXPR n "${n} + 1")
      set(unique "${anchor}-${n}")
    endwhile()
    list(APPEND anchors "${unique}")
  endforeach()
  set(${variable} "${anchors}" PARENT_SCOPE)
endfunction()

# Stops with every broken link of the documents under ROOT that the GLOBS
# (relative to ROOT) name, each with its document.
function(check_links root globs)
  set(documents "")
  foreach(glob IN LISTS globs)
    file(GLOB found RELATIVE "${root}" "${root}/${glob}")
    list(APPEND documents ${found})
  endforeach()
  if(NOT documents)
    message(FATAL_ERROR "no document in ${root} matches ${globs}")
  endif()
  get_filename_component(root_path "${root}" ABSOLUTE)
  set(broken "")
  foreach(document IN LISTS documents)
    markdown_prose("${root}/${document}" text)
    string(REGEX REPLACE "`[^`\n]*`" "" text "${text}")
    # Each link's target, with nothing around it that a CMake list would
    # read as structure.
    string(REPLACE "](" "\n<link>" text "${text}")
    string(REGEX REPLACE "[][;]" "" text "${text}")
    string(REGEX MATCHALL "\n<link>[^)\n ]+\\)" links "${text}")
    get_filename_component(folder "${root}/${document}" DIRECTORY)
    foreach(link IN LISTS links)
      string(REGEX REPLACE "^\n<link>(.*)\\)$" "\\1" target "${link}")
      if(target MATCHES "^[a-z]+:")
        continue()
      endif()
      string(FIND "${target}" "#" hash)
      if(hash EQUAL -1)
        set(path "${target}")
        set(anchor "")
      else()
        string(SUBSTRING "${target}" 0 ${hash} path)
        math(EXPR hash "${hash} + 1")
        string(SUBSTRING "${target}" ${hash} -1 anchor)
      endif()
      if(path STREQUAL "")
        set(file "${root}/${document}")
      else()
        get_filename_component(file "${folder}/${path}" ABSOLUTE)
      endif()
      cmake_path(IS_PREFIX root_path "${file}" NORMALIZE inside)
      if(NOT inside)
        string(APPEND broken "\n  ${document}: ${target}: outside ${root}")
      elseif(NOT EXISTS "${file}")
        string(APPEND broken "\n  ${document}: ${target}: no such file")
      elseif(NOT anchor STREQUAL "")
        markdown_anchors("${file}" anchors)
        if(NOT anchor IN_LIST anchors)
          string(APPEND broken "\n  ${document}: ${target}: no such heading")
        endif()
      endif()
    endforeach()
  endforeach()
  if(broken)
    message(FATAL_ERROR "broken links in ${root}:${broken}")
  endif()
endfunction()
