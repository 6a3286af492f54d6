# The alert sounds "Pop.wav" and "Submarine.wav", written at build time by
# tools/sounds.
if(TARGET melvane_sounds)
  set(sounds_outputs ${MVRES_DIR}/Pop.wav ${MVRES_DIR}/Submarine.wav)
  add_custom_command(
    OUTPUT ${sounds_outputs}
    COMMAND $<TARGET_FILE:melvane_sounds> ${MVRES_DIR}
    DEPENDS melvane_sounds
    COMMENT "Writing the alert sounds"
    VERBATIM)
  list(APPEND MELVANE_RESOURCE_OUTPUTS ${sounds_outputs})
endif()
