# What the release zip carries of the source tree, so that its README's
# reader has it offline: the installer examples and the documents, as paths
# relative to the source folder.  Included by the build, which packages
# them, and by the checks of the zips, which expect them.
function(vdtunreg_release_tree source variable)
  file(GLOB examples RELATIVE "${source}" "${source}/examples/*/*")
  file(GLOB docs RELATIVE "${source}" "${source}/docs/*.md")
  set(${variable} ${examples} ${docs} PARENT_SCOPE)
endfunction()
