# The General MIDI sound bank, linked in from Debian (never committed): the
# larger FluidR3 bank when fluid-soundfont-gm is installed, else TimGM6mb.
set(MELVANE_SOUND_BANK_CANDIDATES
  /usr/share/sounds/sf2/FluidR3_GM.sf2
  /usr/share/sounds/sf2/TimGM6mb.sf2)
set(MELVANE_SOUND_BANK)
foreach(candidate IN LISTS MELVANE_SOUND_BANK_CANDIDATES)
  if(EXISTS ${candidate})
    set(MELVANE_SOUND_BANK ${candidate})
    break()
  endif()
endforeach()
if(MELVANE_SOUND_BANK)
  get_filename_component(sound_bank_name ${MELVANE_SOUND_BANK} NAME)
  set(sound_bank_link ${MVRES_DIR}/${sound_bank_name})
  add_custom_command(
    OUTPUT ${sound_bank_link}
    COMMAND ${CMAKE_COMMAND} -E create_symlink ${MELVANE_SOUND_BANK} ${sound_bank_link}
    COMMENT "Linking the General MIDI sound bank"
    VERBATIM)
  list(APPEND MELVANE_RESOURCE_OUTPUTS ${sound_bank_link})
else()
  message(WARNING "No General MIDI sound bank found: install timgm6mb-soundfont; the program will play silently")
endif()
