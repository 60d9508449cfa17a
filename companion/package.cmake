# Packs the companion (cmake -P): SOURCE_DIR is the extension folder, OUT_DIR
# receives the Firefox tree and both archives.
cmake_minimum_required(VERSION 3.25)

# Fixed times and order, so the same sources always give the same archives.
set(mtime "2024-01-01 00:00:00 UTC")
file(GLOB_RECURSE files RELATIVE ${SOURCE_DIR} ${SOURCE_DIR}/*)
list(SORT files)

function(pack archive dir)
  file(REMOVE ${archive})
  execute_process(COMMAND ${CMAKE_COMMAND} -E tar cf ${archive} --format=zip --mtime=${mtime} -- ${files}
                  WORKING_DIRECTORY ${dir} COMMAND_ERROR_IS_FATAL ANY)
endfunction()

pack(${OUT_DIR}/tavlo-companion-chromium.zip ${SOURCE_DIR})

# Firefox runs the background as an event page from "scripts"; the service
# worker entry is for Chromium only and Firefox's checks warn about it. So
# are the key that fixes the unpacked extension's id in Chromium and the
# dynamic address of its page (Firefox gives every install its own address).
set(firefox ${OUT_DIR}/firefox)
file(REMOVE_RECURSE ${firefox})
file(COPY ${SOURCE_DIR}/ DESTINATION ${firefox})
file(READ ${SOURCE_DIR}/manifest.json manifest)
string(JSON manifest REMOVE "${manifest}" background service_worker)
string(JSON manifest REMOVE "${manifest}" key)
string(JSON manifest REMOVE "${manifest}" web_accessible_resources 0 use_dynamic_url)
file(WRITE ${firefox}/manifest.json "${manifest}\n")
pack(${OUT_DIR}/tavlo-companion-firefox.xpi ${firefox})
