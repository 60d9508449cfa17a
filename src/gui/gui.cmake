# Libraries the GUI needs beyond Qt.

if(TAVLO_PLATFORM STREQUAL "linux")
  # Desktop entries (finding installed browsers and settings pages, and
  # launching them with a URL) go through GIO's GDesktopAppInfo.
  find_package(PkgConfig REQUIRED)
  pkg_check_modules(GIO_UNIX REQUIRED IMPORTED_TARGET GLOBAL gio-unix-2.0)
  target_link_libraries(tavlo_gui PRIVATE PkgConfig::GIO_UNIX)
endif()
