# The desktop entry and the song files' type: the desktop opens our song
# files and ABC files with the program (the path comes as its argument).
# MusicXML and plain text are not claimed: the desktop knows MusicXML only
# as XML, and claiming every XML or text file would make the program their
# opener. The program and its resource folder install together, the
# resource folder beside the executable.
include(GNUInstallDirs)
set(MELVANE_INSTALL_DIR ${CMAKE_INSTALL_LIBDIR}/melvane)
set(MELVANE_EXEC ${CMAKE_INSTALL_PREFIX}/${MELVANE_INSTALL_DIR}/melvane)
set(MELVANE_DESKTOP_FILE ${CMAKE_BINARY_DIR}/melvane.desktop)
configure_file(${CMAKE_CURRENT_SOURCE_DIR}/desktop/melvane.desktop.in ${MELVANE_DESKTOP_FILE} @ONLY)
if(TARGET melvane)
  install(TARGETS melvane RUNTIME DESTINATION ${MELVANE_INSTALL_DIR})
  install(DIRECTORY ${MVRES_DIR} DESTINATION ${MELVANE_INSTALL_DIR})
  install(FILES ${MELVANE_DESKTOP_FILE} DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
  install(FILES ${CMAKE_CURRENT_SOURCE_DIR}/desktop/melvane-song.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/mime/packages)
endif()
