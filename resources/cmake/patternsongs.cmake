# The chord play-pattern songs "SonG201.mv3" to "SonG226.mv3", written at build
# time by tools/patternsongs from its manifest.
if(TARGET melvane_pattern_songs)
  set(pattern_manifest ${PROJECT_SOURCE_DIR}/tools/patternsongs/patterns.txt)
  set(pattern_outputs)
  foreach(number RANGE 201 226)
    list(APPEND pattern_outputs ${MVRES_DIR}/SonG${number}.mv3)
  endforeach()
  add_custom_command(
    OUTPUT ${pattern_outputs}
    COMMAND $<TARGET_FILE:melvane_pattern_songs> ${pattern_manifest} ${MVRES_DIR}
    DEPENDS melvane_pattern_songs ${pattern_manifest}
    COMMENT "Writing the chord play-pattern songs"
    VERBATIM)
  list(APPEND MELVANE_RESOURCE_OUTPUTS ${pattern_outputs})
endif()
