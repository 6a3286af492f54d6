# Score glyph files "FON<n>.pdf" and the shape note heads, drawn at build time
# from the Emmentaler music font of Debian's lilypond-fonts.
file(GLOB MELVANE_MUSIC_FONT /usr/share/lilypond/*/fonts/otf/emmentaler-20.otf)
list(SORT MELVANE_MUSIC_FONT)
list(GET MELVANE_MUSIC_FONT -1 MELVANE_MUSIC_FONT)
if(NOT MELVANE_MUSIC_FONT)
  message(FATAL_ERROR "The Emmentaler music font was not found: install the Debian package lilypond-fonts")
endif()
set(glyph_stamp ${CMAKE_CURRENT_BINARY_DIR}/glyphs.stamp)
add_custom_command(
  OUTPUT ${glyph_stamp}
  COMMAND melvane_glyphs ${MELVANE_MUSIC_FONT} ${MVRES_DIR} ${glyph_stamp}
  DEPENDS melvane_glyphs ${MELVANE_MUSIC_FONT}
  COMMENT "Drawing the score glyph files"
  VERBATIM)
list(APPEND MELVANE_RESOURCE_OUTPUTS ${glyph_stamp})
