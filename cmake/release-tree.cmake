# What the release zips carry of the source tree, as paths relative to the
# source folder: the licence in both; in the release zip, so that its
# README's reader has them offline, the installer examples and the
# documents.  Included by the build, which packages them, and by the checks
# of the zips, which expect them.
function(vdtunreg_release_tree source variable)
  file(GLOB examples RELATIVE "${source}" "${source}/examples/*/*")
  file(GLOB docs RELATIVE "${source}" "${source}/docs/*.md")
  set(${variable} LICENSE ${examples} ${docs} PARENT_SCOPE)
endfunction()

function(vdtunreg_kit_tree source variable)
  set(${variable} LICENSE PARENT_SCOPE)
endfunction()
