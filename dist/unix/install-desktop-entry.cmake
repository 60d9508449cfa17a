# Installs the desktop entry with the installed program's absolute path in
# Exec=: a desktop session started before a first install into ~/.local does
# not have ~/.local/bin on its PATH yet. Runs inside cmake --install, where
# CMAKE_INSTALL_PREFIX is the prefix being installed to.
get_filename_component(prefix "${CMAKE_INSTALL_PREFIX}" ABSOLUTE)
if(IS_ABSOLUTE "${TAVLO_BINDIR}")
  set(program "${TAVLO_BINDIR}/tavlo")
else()
  set(program "${prefix}/${TAVLO_BINDIR}/tavlo")
endif()
# A path with characters the Exec key reserves is quoted; inside quotes the
# quote, backquote, dollar and backslash are escaped, and every backslash is
# doubled once more because the value is a desktop entry string.
if(program MATCHES "[^A-Za-z0-9/._+-]")
  string(REGEX REPLACE "([\"`$\\\\])" "\\\\\\1" program "${program}")
  string(REPLACE "\\" "\\\\" program "${program}")
  set(program "\"${program}\"")
endif()
file(READ "${TAVLO_DESKTOP_ENTRY}" entry)
string(REGEX REPLACE "\nExec=[^\n]*" "\nExec=${program} %U" entry "${entry}")
get_filename_component(name "${TAVLO_DESKTOP_ENTRY}" NAME)
set(file "$ENV{DESTDIR}${prefix}/${TAVLO_DATADIR}/applications/${name}")
message(STATUS "Installing: ${file}")
file(WRITE "${file}" "${entry}")
list(APPEND CMAKE_INSTALL_MANIFEST_FILES "${file}")
