# tavlo_desktop_exec(<out> <program path>): the program as the first word of a
# desktop entry's Exec= key. A path of plain characters stands as it is; any
# other is quoted, with the characters desktop entries reserve
# inside quotes escaped, and then escaped once more as the key's string value.
function(tavlo_desktop_exec out path)
  if(path MATCHES "^[A-Za-z0-9/._+-]+$")
    set(${out} "${path}" PARENT_SCOPE)
    return()
  endif()
  set(quoted "${path}")
  string(REPLACE "\\" "\\\\" quoted "${quoted}")
  string(REPLACE "\"" "\\\"" quoted "${quoted}")
  string(REPLACE "`" "\\`" quoted "${quoted}")
  string(REPLACE "$" "\\$" quoted "${quoted}")
  # The string level: every backslash doubled, and % as %% for the field codes.
  string(REPLACE "\\" "\\\\" quoted "${quoted}")
  string(REPLACE "%" "%%" quoted "${quoted}")
  set(${out} "\"${quoted}\"" PARENT_SCOPE)
endfunction()
