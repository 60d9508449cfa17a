# Resources the GUI carries inside the binary, and libraries it needs beyond
# Qt.

# The application icon, for window decorations and the tray even before
# Tavlo is installed (the installed copy goes to the hicolor theme).
qt_add_resources(tavlo_gui "tavlo_icons" PREFIX "/tavlo" BASE ${PROJECT_SOURCE_DIR}/dist/unix
                 FILES ${PROJECT_SOURCE_DIR}/dist/unix/tavlo.svg)

if(TAVLO_PLATFORM STREQUAL "linux")
  find_package(PkgConfig REQUIRED)
  # On X11 the reminder windows ask the X server whether a compositing manager
  # runs, to know whether their translucent parts can show what lies below.
  pkg_check_modules(XCB REQUIRED IMPORTED_TARGET GLOBAL xcb)
  # Desktop entries (finding installed browsers and settings pages, and
  # launching them with a URL) go through GIO's GDesktopAppInfo.
  pkg_check_modules(GIO_UNIX REQUIRED IMPORTED_TARGET GLOBAL gio-unix-2.0)
  # Screen sharing where the web engine cannot capture: the ScreenCast
  # portal's PipeWire stream is read with GStreamer's PipeWire source and
  # handed to the page over a local WebSocket.
  pkg_check_modules(GST REQUIRED IMPORTED_TARGET GLOBAL gstreamer-1.0 gstreamer-app-1.0 gstreamer-video-1.0)
  # Where GStreamer keeps its plugins: whether its PipeWire source is there
  # is looked up without starting GStreamer.
  pkg_get_variable(TAVLO_GST_PLUGINS_DIR gstreamer-1.0 pluginsdir)
  set_property(SOURCE ${CMAKE_CURRENT_LIST_DIR}/platform/linux/ScreenCastServiceLinux.cpp APPEND
               PROPERTY COMPILE_DEFINITIONS "TAVLO_GST_PLUGINS_DIR=\"${TAVLO_GST_PLUGINS_DIR}\"")
  find_package(Qt6 REQUIRED COMPONENTS WebSockets)
  target_link_libraries(tavlo_gui PRIVATE PkgConfig::XCB PkgConfig::GIO_UNIX PkgConfig::GST Qt6::WebSockets)
endif()

# Whether this Qt WebEngine was built with Chromium's PipeWire screen
# capturer, which alone reaches the ScreenCast portal on Wayland (Debian's
# builds are not). Qt records it as a private feature of the module.
get_target_property(tavlo_engine_features Qt6::WebEngineCore QT_ENABLED_PRIVATE_FEATURES)
if(tavlo_engine_features AND "webengine_webrtc_pipewire" IN_LIST tavlo_engine_features)
  set(tavlo_engine_pipewire 1)
else()
  set(tavlo_engine_pipewire 0)
endif()
set_source_files_properties(${CMAKE_CURRENT_LIST_DIR}/platform/linux/MediaPermissionServiceLinux.cpp
                            PROPERTIES COMPILE_DEFINITIONS TAVLO_ENGINE_PIPEWIRE_CAPTURER=${tavlo_engine_pipewire})
