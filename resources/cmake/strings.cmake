# The English strings table MVRes/Localizable.strings: the keys of the lists
# that are their own text, then every authored file of resources/strings/ in
# name order (a subsystem adds the texts of its identifier keys as a file there).
file(GLOB MELVANE_STRINGS_SOURCES CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/strings/*.strings)
list(SORT MELVANE_STRINGS_SOURCES)
set(MELVANE_STRINGS_OUTPUT ${MVRES_DIR}/Localizable.strings)
add_custom_command(
  OUTPUT ${MELVANE_STRINGS_OUTPUT}
  COMMAND melvane_strings_gen ${MELVANE_STRINGS_OUTPUT} ${MELVANE_STRINGS_SOURCES}
  DEPENDS melvane_strings_gen ${MELVANE_STRINGS_SOURCES}
  COMMENT "Writing the strings table"
  VERBATIM)
list(APPEND MELVANE_RESOURCE_OUTPUTS ${MELVANE_STRINGS_OUTPUT})
