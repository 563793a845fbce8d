# Runs when installing (from InstallLayout.cmake): writes the menu entry ENTRY into
# <prefix>/share/applications/, its Exec naming the program EXECUTABLE (relative to M) below the
# prefix given now. The build's copy names the prefix configured, which `--prefix` may override.
# Input: ENTRY (the desktop entry the build made), EXECUTABLE; CMAKE_INSTALL_PREFIX as installing.
get_filename_component(name "${ENTRY}" NAME)
set(target "$ENV{DESTDIR}${CMAKE_INSTALL_PREFIX}/share/applications/${name}")
set(program "${CMAKE_INSTALL_PREFIX}/${EXECUTABLE}")

# Exec quotes the path (it may hold blanks, as the updater's does). Inside the quotes a backslash,
# double quote, backquote or dollar sign is escaped by a backslash, and that backslash is escaped
# once more by the string rules of the entry; a percent sign is doubled.
string(REPLACE "\\" "\\\\\\\\" quoted "${program}")
string(REPLACE "\"" "\\\\\"" quoted "${quoted}")
string(REPLACE "`" "\\\\`" quoted "${quoted}")
string(REPLACE "$" "\\\\$" quoted "${quoted}")
string(REPLACE "%" "%%" quoted "${quoted}")

file(READ "${ENTRY}" text)
# A backslash in the replacement of a regular expression escapes the character after it.
string(REPLACE "\\" "\\\\" replacement "Exec=\"${quoted}\"")
string(REGEX REPLACE "\nExec=[^\n]*" "\n${replacement}" text "${text}")
message(STATUS "Installing: ${target}")
file(WRITE "${target}" "${text}")
list(APPEND CMAKE_INSTALL_MANIFEST_FILES "${target}")
