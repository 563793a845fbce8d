# Included at the end of the top-level CMakeLists, once every target exists: `cmake --install`
# writes the tree the build makes. M (the prefix) holds the main program and version.ini, U =
# M/Update holds the updater, updater.ini and the empty folder updates/.

install(TARGETS Sumstone RUNTIME DESTINATION .)
install(TARGETS updater RUNTIME DESTINATION Update)
install(FILES "${CMAKE_BINARY_DIR}/updater/version.ini" DESTINATION .)
install(FILES "${CMAKE_BINARY_DIR}/updater/updater.ini" DESTINATION Update)
install(DIRECTORY DESTINATION Update/updates)

# For desktops that follow the freedesktop.org conventions, below the prefix in share/, laid out
# as a user's data folder (~/.local/share) is, so that scripts/install copies it there as it
# stands: the menu entries and their icons (the images of the programs' .ico files at 16, 32, 48
# and 64 pixels), Sumstone's AppStream metainfo, the file managers' actions "Compute MD5 with
# Sumstone" and "Check files with Sumstone" (each a Dolphin service menu and a Nautilus script),
# and the file type of checksum lists that Dolphin offers the second for.
if(NOT WIN32)
  install(DIRECTORY "${PROJECT_SOURCE_DIR}/skins/hicolor" DESTINATION share/icons)
  install(DIRECTORY DESTINATION share/applications)

  # Each: variable or template | program below M | destination below the prefix | name | form
  # | runnable.
  set(launchers
    "\${SUMSTONE_DESKTOP_ENTRY}|Sumstone|share/applications||desktop|"
    "\${UPDATER_DESKTOP_ENTRY}|Update/Sumstone Updater|share/applications||desktop|"
    # Dolphin reads service menus from the user's folder only when they may be executed.
    "cmake/compute-md5.servicemenu.in|Sumstone|share/kio/servicemenus|sumstone-compute-md5.desktop|desktop|true"
    "cmake/check-files.servicemenu.in|Sumstone|share/kio/servicemenus|sumstone-check-files.desktop|desktop|true"
    # Nautilus lists each runnable file in its scripts folder under the file's name.
    "cmake/compute-md5.nautilus-script.in|Sumstone|share/nautilus/scripts|Compute MD5 with Sumstone|shell|true"
    "cmake/check-files.nautilus-script.in|Sumstone|share/nautilus/scripts|Check files with Sumstone|shell|true")
  foreach(launcher IN LISTS launchers)
    string(REPLACE "|" ";" launcher "${launcher}")
    list(GET launcher 0 entry)
    list(GET launcher 1 executable)
    list(GET launcher 2 destination)
    list(GET launcher 3 name)
    list(GET launcher 4 form)
    list(GET launcher 5 runnable)
    string(CONFIGURE "${entry}" entry)
    if(NOT IS_ABSOLUTE "${entry}")
      set(entry "${PROJECT_SOURCE_DIR}/${entry}")
    endif()
    install(CODE "set(ENTRY [[${entry}]])
set(EXECUTABLE [[${executable}${CMAKE_EXECUTABLE_SUFFIX}]])
set(DESTINATION [[${destination}]])
set(NAME [[${name}]])
set(FORM [[${form}]])
set(RUNNABLE [[${runnable}]])
include([[${CMAKE_CURRENT_LIST_DIR}/InstallDesktopEntry.cmake]])")
  endforeach()

  # Checksum lists have no file type of their own in the shared MIME database, and a Dolphin
  # service menu is offered by file type only.
  install(FILES "${CMAKE_CURRENT_LIST_DIR}/checksum-lists.xml" DESTINATION share/mime/packages
    RENAME sumstone-checksum-lists.xml)

  # The component's id is in reverse-DNS form, as AppStream asks; the menu entry it names keeps
  # its own name.
  set(METAINFO_ID "com.orrinwick.Sumstone")
  configure_file("${CMAKE_CURRENT_LIST_DIR}/metainfo.xml.in"
    "${CMAKE_BINARY_DIR}/share/metainfo/${METAINFO_ID}.metainfo.xml" @ONLY)
  install(FILES "${CMAKE_BINARY_DIR}/share/metainfo/${METAINFO_ID}.metainfo.xml"
    DESTINATION share/metainfo)
endif()
