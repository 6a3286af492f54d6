# The help pages: this edition's manual (MVManual), the instructions page
# (Instructions) and the theory book (Tamsel Primer), copied from
# resources/help/ into the resource folder with their folders. Images of the
# pages go in an "_extras" folder beside them, which the resource scan skips,
# so no page image takes the name of a button image.
file(GLOB_RECURSE MELVANE_HELP_SOURCES CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/help/*)
foreach(source IN LISTS MELVANE_HELP_SOURCES)
  file(RELATIVE_PATH relative ${CMAKE_CURRENT_SOURCE_DIR}/help ${source})
  set(output ${MVRES_DIR}/${relative})
  add_custom_command(
    OUTPUT ${output}
    COMMAND ${CMAKE_COMMAND} -E copy ${source} ${output}
    DEPENDS ${source}
    COMMENT "Copying help page ${relative}"
    VERBATIM)
  list(APPEND MELVANE_RESOURCE_OUTPUTS ${output})
endforeach()
