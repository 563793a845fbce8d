# Included at the end of the top-level CMakeLists, once every target exists: `cmake --install`
# writes the tree the build makes. M (the prefix) holds the main program and version.ini, U =
# M/Update holds the updater, updater.ini and the empty folder updates/.

install(TARGETS Sumstone RUNTIME DESTINATION .)
install(TARGETS updater RUNTIME DESTINATION Update)
install(FILES "${CMAKE_BINARY_DIR}/updater/version.ini" DESTINATION .)
install(FILES "${CMAKE_BINARY_DIR}/updater/updater.ini" DESTINATION Update)
install(DIRECTORY DESTINATION Update/updates)

# Menu entries and their icons, for desktops that follow the freedesktop.org conventions, below
# the prefix in share/ (README tells how to hand them to the desktop). The icons are the images
# of the programs' .ico files at 16, 32, 48 and 64 pixels.
if(NOT WIN32)
  install(DIRECTORY "${PROJECT_SOURCE_DIR}/skins/hicolor" DESTINATION share/icons)
  install(DIRECTORY DESTINATION share/applications)
  foreach(entry IN ITEMS
      "SUMSTONE_DESKTOP_ENTRY|Sumstone" "UPDATER_DESKTOP_ENTRY|Update/Sumstone Updater")
    string(REPLACE "|" ";" entry "${entry}")
    list(GET entry 0 variable)
    list(GET entry 1 executable)
    install(CODE "set(ENTRY [[${${variable}}]])
set(EXECUTABLE [[${executable}${CMAKE_EXECUTABLE_SUFFIX}]])
include([[${CMAKE_CURRENT_LIST_DIR}/InstallDesktopEntry.cmake]])")
  endforeach()
endif()
