# Runs when installing (from InstallLayout.cmake): writes the file ENTRY, which starts the program
# EXECUTABLE (relative to M), as <prefix>/DESTINATION/NAME, naming the program by its full path
# below the prefix given now. The build's copy names the prefix configured, which `--prefix` may
# override.
# Input: ENTRY; EXECUTABLE; DESTINATION (default share/applications); NAME (default the name of
# ENTRY); FORM: "desktop" (default), where every Exec line runs the quoted path and keeps what
# follows the path's closing quote, or "shell", a script whose @PROGRAM_QUOTED@ becomes the path
# quoted for the shell; RUNNABLE: true to make the file executable. CMAKE_INSTALL_PREFIX as
# installing.
if(NOT DESTINATION)
  set(DESTINATION share/applications)
endif()
if(NOT NAME)
  get_filename_component(NAME "${ENTRY}" NAME)
endif()
set(target "$ENV{DESTDIR}${CMAKE_INSTALL_PREFIX}/${DESTINATION}/${NAME}")
set(program "${CMAKE_INSTALL_PREFIX}/${EXECUTABLE}")

file(READ "${ENTRY}" text)
if(FORM STREQUAL "shell")
  # In single quotes the shell takes every character as it stands but the quote itself, which
  # closes, escapes and reopens.
  string(REPLACE "'" "'\\''" quoted "${program}")
  string(REPLACE "@PROGRAM_QUOTED@" "'${quoted}'" text "${text}")
else()
  # Exec quotes the path (it may hold blanks, as the updater's does). Inside the quotes a
  # backslash, double quote, backquote or dollar sign is escaped by a backslash, and that
  # backslash is escaped once more by the string rules of the entry; a percent sign is doubled.
  string(REPLACE "\\" "\\\\\\\\" quoted "${program}")
  string(REPLACE "\"" "\\\\\"" quoted "${quoted}")
  string(REPLACE "`" "\\\\`" quoted "${quoted}")
  string(REPLACE "$" "\\\\$" quoted "${quoted}")
  string(REPLACE "%" "%%" quoted "${quoted}")
  # A backslash in the replacement of a regular expression escapes the character after it. What
  # follows the last double quote of the line (the file codes, such as %F) stays.
  string(REPLACE "\\" "\\\\" replacement "Exec=\"${quoted}\"")
  string(REGEX REPLACE "\nExec=[^\n]*\"([^\"\n]*)" "\n${replacement}\\1" text "${text}")
endif()
message(STATUS "Installing: ${target}")
file(WRITE "${target}" "${text}")
if(RUNNABLE)
  file(CHMOD "${target}" FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ
    GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
endif()
list(APPEND CMAKE_INSTALL_MANIFEST_FILES "${target}")
