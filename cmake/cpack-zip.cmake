# CPack's package script (the External generator): zips each component that
# CPack staged into <name>.zip, under a folder of that name, the same bytes
# wherever and whenever it is made; CPACK_VDTUNREG_ZIP_NAME_<component>
# names each.  CPack's own ZIP generator stores files in the order the file
# system lists them, which differs between file systems; here the entries go
# in sorted order.  `cmake -E tar` gives every entry the times (modified,
# accessed, changed) of SOURCE_DATE_EPOCH, and a zip's DOS times are local,
# so it runs in UTC.  An epoch already set (by a distribution's build, say)
# is kept.
if(NOT DEFINED ENV{SOURCE_DATE_EPOCH})
  set(ENV{SOURCE_DATE_EPOCH} "${CPACK_VDTUNREG_SOURCE_DATE_EPOCH}")
endif()

set(CPACK_EXTERNAL_BUILT_PACKAGES "")
foreach(component IN LISTS CPACK_COMPONENTS_ALL)
  set(name "${CPACK_VDTUNREG_ZIP_NAME_${component}}")
  set(work "${CPACK_TOPLEVEL_DIRECTORY}/zip/${component}")
  file(REMOVE_RECURSE "${work}")
  file(COPY "${CPACK_TEMPORARY_DIRECTORY}/${component}/" DESTINATION "${work}/${name}")
  file(GLOB_RECURSE files LIST_DIRECTORIES false RELATIVE "${work}" "${work}/${name}/*")
  list(SORT files)

  set(zip "${CPACK_TOPLEVEL_DIRECTORY}/${name}.zip")
  execute_process(
    COMMAND ${CMAKE_COMMAND} -E env TZ=UTC
      ${CMAKE_COMMAND} -E tar cf "${zip}" --format=zip -- ${files}
    WORKING_DIRECTORY "${work}"
    RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "cannot write ${zip}")
  endif()
  list(APPEND CPACK_EXTERNAL_BUILT_PACKAGES "${zip}")
endforeach()
