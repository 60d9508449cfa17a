# Resources the GUI carries inside the binary.

# The application icon, for window decorations and the tray even before
# Tavlo is installed (the installed copy goes to the hicolor theme).
qt_add_resources(tavlo_gui "tavlo_icons" PREFIX "/tavlo" BASE ${PROJECT_SOURCE_DIR}/dist/unix
                 FILES ${PROJECT_SOURCE_DIR}/dist/unix/tavlo.svg)

# On X11 the reminder windows ask the X server whether a compositing manager
# runs, to know whether their translucent parts can show what lies below.
if(TAVLO_PLATFORM STREQUAL "linux")
  find_package(PkgConfig REQUIRED)
  pkg_check_modules(XCB REQUIRED IMPORTED_TARGET GLOBAL xcb)
  target_link_libraries(tavlo_gui PRIVATE PkgConfig::XCB)
endif()
