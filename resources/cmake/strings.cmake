# The English strings table MVRes/Localizable.strings.
set(MELVANE_STRINGS_SOURCE ${CMAKE_CURRENT_SOURCE_DIR}/strings/en.strings)
set(MELVANE_STRINGS_OUTPUT ${MVRES_DIR}/Localizable.strings)
add_custom_command(
  OUTPUT ${MELVANE_STRINGS_OUTPUT}
  COMMAND melvane_strings_gen ${MELVANE_STRINGS_SOURCE} ${MELVANE_STRINGS_OUTPUT}
  DEPENDS melvane_strings_gen ${MELVANE_STRINGS_SOURCE}
  COMMENT "Writing the strings table"
  VERBATIM)
list(APPEND MELVANE_RESOURCE_OUTPUTS ${MELVANE_STRINGS_OUTPUT})
