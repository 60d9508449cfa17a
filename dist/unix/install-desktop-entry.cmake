# Runs when Tavlo is installed (cmake --install, or cpack staging a package):
# writes the desktop entry with the path the program is installed at, known
# only now (`--prefix` may differ from the configured prefix). Expects
# TAVLO_DESKTOP_TEMPLATE, TAVLO_DESKTOP_OUT (a folder of the build tree),
# TAVLO_APP_IDENTIFIER, TAVLO_BINDIR and TAVLO_DATADIR (as GNUInstallDirs gives
# them).
include(${CMAKE_CURRENT_LIST_DIR}/desktop-exec.cmake)

foreach(dir BINDIR DATADIR)
  if(IS_ABSOLUTE "${TAVLO_${dir}}")
    set(${dir} "${TAVLO_${dir}}")
  else()
    set(${dir} "${CMAKE_INSTALL_PREFIX}/${TAVLO_${dir}}")
  endif()
endforeach()

tavlo_desktop_exec(TAVLO_DESKTOP_EXEC "${BINDIR}/tavlo")
configure_file(${TAVLO_DESKTOP_TEMPLATE} ${TAVLO_DESKTOP_OUT}/${TAVLO_APP_IDENTIFIER}.desktop @ONLY)
file(INSTALL DESTINATION "${DATADIR}/applications" TYPE FILE FILES ${TAVLO_DESKTOP_OUT}/${TAVLO_APP_IDENTIFIER}.desktop)
