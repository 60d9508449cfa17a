# Libraries the GUI needs beyond Qt.

# On X11 the reminder windows ask the X server whether a compositing manager
# runs, to know whether their translucent parts can show what lies below.
if(TAVLO_PLATFORM STREQUAL "linux")
  find_package(PkgConfig REQUIRED)
  pkg_check_modules(XCB REQUIRED IMPORTED_TARGET GLOBAL xcb)
  target_link_libraries(tavlo_gui PRIVATE PkgConfig::XCB)
endif()
