# Writes the native messaging host manifests at install time (see
# CMakeLists.txt next to this file). Runs inside cmake --install, where
# CMAKE_INSTALL_PREFIX is the prefix being installed to.
set(name "app.tavlo.tavlo")
set(firefox_id "companion@tavlo.app")

set(mode "${TAVLO_NATIVE_MESSAGING_HOSTS}")
if(NOT "$ENV{TAVLO_NATIVE_MESSAGING_HOSTS}" STREQUAL "")
  set(mode "$ENV{TAVLO_NATIVE_MESSAGING_HOSTS}")
endif()
get_filename_component(prefix "${CMAKE_INSTALL_PREFIX}" ABSOLUTE)
if(IS_ABSOLUTE "${TAVLO_BINDIR}")
  set(host "${TAVLO_BINDIR}/tavlo")
else()
  set(host "${prefix}/${TAVLO_BINDIR}/tavlo")
endif()
if(mode STREQUAL "auto")
  # A system prefix gets the system folders, a prefix in the home folder the
  # user's own; any other prefix (a scratch install) touches neither.
  set(mode "none")
  if(prefix MATCHES "^/usr(/local)?$" OR prefix MATCHES "^/opt/")
    set(mode "system")
  elseif(DEFINED ENV{HOME} AND NOT "$ENV{HOME}" STREQUAL "" AND NOT "$ENV{HOME}" STREQUAL "/")
    get_filename_component(home "$ENV{HOME}" ABSOLUTE)
    string(FIND "${prefix}/" "${home}/" at)
    if(at EQUAL 0)
      set(mode "user")
    endif()
  endif()
endif()

if(mode STREQUAL "none")
  message(STATUS "Browser host manifests: none for ${prefix} "
                 "(TAVLO_NATIVE_MESSAGING_HOSTS=system or user installs them)")
  return()
elseif(mode STREQUAL "system")
  set(chromium_dirs /etc/chromium/native-messaging-hosts /etc/opt/chrome/native-messaging-hosts
                    /etc/opt/brave.com/brave/native-messaging-hosts /etc/opt/edge/native-messaging-hosts)
  set(firefox_dirs /usr/lib/mozilla/native-messaging-hosts)
elseif(mode STREQUAL "package")
  # A distribution package may ship nothing under /etc/opt: Chromium's
  # manifest goes to /etc/chromium (a configuration file of the package),
  # and the one for the browsers that read /etc/opt (Chrome, Brave, Edge)
  # goes under /usr/share, where the package's install script links it into
  # their folders.
  set(chromium_dirs /etc/chromium/native-messaging-hosts /usr/share/tavlo/native-messaging-hosts)
  set(firefox_dirs /usr/lib/mozilla/native-messaging-hosts)
elseif(mode STREQUAL "user")
  if(NOT DEFINED ENV{HOME} OR "$ENV{HOME}" STREQUAL "")
    message(FATAL_ERROR "TAVLO_NATIVE_MESSAGING_HOSTS=user needs HOME")
  endif()
  set(config "$ENV{HOME}/.config")
  if(DEFINED ENV{XDG_CONFIG_HOME} AND IS_ABSOLUTE "$ENV{XDG_CONFIG_HOME}")
    set(config "$ENV{XDG_CONFIG_HOME}")
  endif()
  set(chromium_dirs "${config}/chromium/NativeMessagingHosts" "${config}/google-chrome/NativeMessagingHosts"
                    "${config}/BraveSoftware/Brave-Browser/NativeMessagingHosts"
                    "${config}/microsoft-edge/NativeMessagingHosts")
  set(firefox_dirs "$ENV{HOME}/.mozilla/native-messaging-hosts")
else()
  message(FATAL_ERROR "TAVLO_NATIVE_MESSAGING_HOSTS is '${mode}'; use auto, system, package, user or none")
endif()

set(origins "[]")
set(i 0)
foreach(id IN LISTS TAVLO_COMPANION_CHROMIUM_IDS)
  string(JSON origins SET "${origins}" ${i} "\"chrome-extension://${id}/\"")
  math(EXPR i "${i} + 1")
endforeach()
set(base "{}")
string(JSON base SET "${base}" name "\"${name}\"")
string(JSON base SET "${base}" description "\"Opens Google Meet links from the Tavlo companion in Tavlo\"")
# The path goes in as a JSON string; only quotes and backslashes need escaping.
string(REPLACE "\\" "\\\\" json_host "${host}")
string(REPLACE "\"" "\\\"" json_host "${json_host}")
string(JSON base SET "${base}" path "\"${json_host}\"")
string(JSON base SET "${base}" type "\"stdio\"")
string(JSON chromium SET "${base}" allowed_origins "${origins}")
string(JSON firefox SET "${base}" allowed_extensions "[\"${firefox_id}\"]")

function(write_manifests dirs content)
  foreach(dir IN LISTS dirs)
    set(file "$ENV{DESTDIR}${dir}/${name}.json")
    message(STATUS "Installing: ${file}")
    file(WRITE "${file}" "${content}\n")
    file(CHMOD "${file}" PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
    list(APPEND CMAKE_INSTALL_MANIFEST_FILES "${file}")
  endforeach()
  set(CMAKE_INSTALL_MANIFEST_FILES "${CMAKE_INSTALL_MANIFEST_FILES}" PARENT_SCOPE)
endfunction()
write_manifests("${chromium_dirs}" "${chromium}")
write_manifests("${firefox_dirs}" "${firefox}")
