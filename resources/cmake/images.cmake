# The PNG images (markers, and the cursors and tool images that join them),
# drawn at build time by tools/images; the tool images are drawn from the
# score glyph files, so they come after them, and the play-pattern images
# from the pattern songs.
if(TARGET melvane_images)
  set(images_stamp ${CMAKE_CURRENT_BINARY_DIR}/images.stamp)
  # The play-pattern chooser's images are drawn from the pattern songs.
  set(images_pattern_songs)
  foreach(number RANGE 201 225)
    list(APPEND images_pattern_songs ${MVRES_DIR}/SonG${number}.mv3)
  endforeach()
  add_custom_command(
    OUTPUT ${images_stamp}
    COMMAND ${CMAKE_COMMAND} -E env QT_QPA_PLATFORM=offscreen $<TARGET_FILE:melvane_images> ${MVRES_DIR} ${images_stamp}
    DEPENDS melvane_images ${CMAKE_CURRENT_BINARY_DIR}/glyphs.stamp ${images_pattern_songs}
    COMMENT "Drawing the PNG images"
    VERBATIM)
  list(APPEND MELVANE_RESOURCE_OUTPUTS ${images_stamp})
endif()
