# Resources the GUI carries inside the binary.

# The application icon, for window decorations and the tray even before
# Tavlo is installed (the installed copy goes to the hicolor theme).
qt_add_resources(tavlo_gui "tavlo_icons" PREFIX "/tavlo" BASE ${PROJECT_SOURCE_DIR}/dist/unix
                 FILES ${PROJECT_SOURCE_DIR}/dist/unix/tavlo.svg)
