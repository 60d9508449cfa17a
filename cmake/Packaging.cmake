# The Debian package of Tavlo, made with CPack's DEB generator for the Debian
# release that builds it (scripts/package.sh configures a build for /usr and
# runs cpack). The libraries' packages come from dpkg-shlibdeps; what Tavlo
# loads or runs at run time without linking it, and the release's own names,
# come from packaging/debian/. The package installs under /usr whatever the
# configured prefix; configure with -DCMAKE_INSTALL_PREFIX=/usr so that the
# program looks for its data where the package puts it.

set(TAVLO_PACKAGING_DIR ${PROJECT_SOURCE_DIR}/packaging/debian)
set(TAVLO_PACKAGE_MAINTAINER "The Tavlo developers <developers@tavlo.app>"
    CACHE STRING "Maintainer of the Debian package: name <address>")

# The release building the package: its dependencies carry that release's
# package names, and the package's version names it, so that the packages of
# two releases differ and a system upgraded to the newer release takes the
# newer package.
set(TAVLO_OS_ID "")
set(TAVLO_OS_VERSION_ID "")
set(TAVLO_OS_CODENAME "")
if(EXISTS /etc/os-release)
  file(STRINGS /etc/os-release os_release REGEX "^(ID|VERSION_ID|VERSION_CODENAME)=")
  foreach(line ${os_release})
    if(line MATCHES "^([A-Z_]+)=\"?([^\"]*)\"?$")
      if(CMAKE_MATCH_1 STREQUAL "ID")
        set(TAVLO_OS_ID "${CMAKE_MATCH_2}")
      elseif(CMAKE_MATCH_1 STREQUAL "VERSION_ID")
        set(TAVLO_OS_VERSION_ID "${CMAKE_MATCH_2}")
      else()
        set(TAVLO_OS_CODENAME "${CMAKE_MATCH_2}")
      endif()
    endif()
  endforeach()
endif()
if(TAVLO_OS_ID STREQUAL "debian")
  set(TAVLO_DEB_RELEASE "1~deb${TAVLO_OS_VERSION_ID}")
elseif(TAVLO_OS_ID AND TAVLO_OS_VERSION_ID)
  set(TAVLO_DEB_RELEASE "1~${TAVLO_OS_ID}${TAVLO_OS_VERSION_ID}")
else()
  set(TAVLO_DEB_RELEASE "1")
endif()
set(TAVLO_DEB_FULL_VERSION "${PROJECT_VERSION}-${TAVLO_DEB_RELEASE}")
if(TAVLO_OS_CODENAME)
  set(TAVLO_DEB_DISTRIBUTION "${TAVLO_OS_CODENAME}")
else()
  set(TAVLO_DEB_DISTRIBUTION "unstable")
endif()

# A list of packaging/debian/ as the comma-separated relations of a control
# field: the common list, then the release's own one when there is one.
function(tavlo_package_relations out name)
  set(files ${TAVLO_PACKAGING_DIR}/${name}.txt)
  if(EXISTS ${TAVLO_PACKAGING_DIR}/${name}-${TAVLO_OS_VERSION_ID}.txt)
    list(APPEND files ${TAVLO_PACKAGING_DIR}/${name}-${TAVLO_OS_VERSION_ID}.txt)
  endif()
  set(relations)
  foreach(file ${files})
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${file})
    file(STRINGS ${file} lines)
    foreach(line ${lines})
      string(REGEX REPLACE "#.*" "" line "${line}")
      string(STRIP "${line}" line)
      if(line)
        list(APPEND relations "${line}")
      endif()
    endforeach()
  endforeach()
  list(JOIN relations ", " joined)
  set(${out} "${joined}" PARENT_SCOPE)
endfunction()

# What Debian wants of every package besides the program: the copyright file,
# and the changelog compressed.
set(TAVLO_DEB_DOC ${CMAKE_CURRENT_BINARY_DIR}/packaging/doc)
execute_process(COMMAND date -u -R -d "${TAVLO_RELEASE_DATE} 12:00:00" OUTPUT_VARIABLE TAVLO_DEB_CHANGELOG_DATE
                OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
configure_file(${TAVLO_PACKAGING_DIR}/changelog.in ${TAVLO_DEB_DOC}/changelog.Debian @ONLY)
configure_file(${TAVLO_PACKAGING_DIR}/copyright.in ${TAVLO_DEB_DOC}/copyright @ONLY)
add_custom_command(
  OUTPUT ${TAVLO_DEB_DOC}/changelog.Debian.gz
  COMMAND gzip -9nkf ${TAVLO_DEB_DOC}/changelog.Debian
  DEPENDS ${TAVLO_DEB_DOC}/changelog.Debian
  VERBATIM)
add_custom_target(package_doc ALL DEPENDS ${TAVLO_DEB_DOC}/changelog.Debian.gz)
install(FILES ${TAVLO_DEB_DOC}/copyright ${TAVLO_DEB_DOC}/changelog.Debian.gz
        DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/tavlo)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME tavlo)
set(CPACK_PACKAGE_VENDOR "${TAVLO_DEVELOPER_NAME}")
set(CPACK_PACKAGE_CONTACT "${TAVLO_PACKAGE_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Google Meet in a window of its own")
set(CPACK_PACKAGE_DESCRIPTION_FILE ${TAVLO_PACKAGING_DIR}/description.txt)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
# The installed desktop entry names the program by its path under /usr, not
# under the staging folder.
set(CPACK_SET_DESTDIR ON)
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGE_DIRECTORY ${CMAKE_BINARY_DIR})
set(CPACK_OUTPUT_FILE_PREFIX ${CMAKE_BINARY_DIR})
set(CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE
                                                WORLD_READ WORLD_EXECUTE)

set(CPACK_DEBIAN_PACKAGE_VERSION "${PROJECT_VERSION}")
set(CPACK_DEBIAN_PACKAGE_RELEASE "${TAVLO_DEB_RELEASE}")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${TAVLO_PACKAGE_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_SECTION net)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "${TAVLO_HOMEPAGE_URL}")
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
tavlo_package_relations(CPACK_DEBIAN_PACKAGE_DEPENDS depends)
tavlo_package_relations(CPACK_DEBIAN_PACKAGE_RECOMMENDS recommends)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
# Chromium's host manifest under /etc is the package's configuration file; the
# install scripts link the manifest into the /etc/opt folders of the browsers
# that read only those (configure with TAVLO_NATIVE_MESSAGING_HOSTS=package,
# as scripts/package.sh does).
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA ${TAVLO_PACKAGING_DIR}/conffiles ${TAVLO_PACKAGING_DIR}/postinst
                                       ${TAVLO_PACKAGING_DIR}/postrm)

include(CPack)
