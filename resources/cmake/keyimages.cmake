# The key images of the piano and the enharmonic keyboard and the x-mark,
# drawn at build time by tools/keyimages.
if(TARGET melvane_key_images)
  set(key_images_stamp ${CMAKE_CURRENT_BINARY_DIR}/keyimages.stamp)
  add_custom_command(
    OUTPUT ${key_images_stamp}
    COMMAND ${CMAKE_COMMAND} -E env QT_QPA_PLATFORM=offscreen $<TARGET_FILE:melvane_key_images> ${MVRES_DIR} ${key_images_stamp}
    DEPENDS melvane_key_images
    COMMENT "Drawing the keyboard images"
    VERBATIM)
  list(APPEND MELVANE_RESOURCE_OUTPUTS ${key_images_stamp})
endif()
