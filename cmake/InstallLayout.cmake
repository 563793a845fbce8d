# Included at the end of the top-level CMakeLists, once every target exists: `cmake --install`
# writes the tree the build makes. M (the prefix) holds the main program and version.ini, U =
# M/Update holds the updater, updater.ini and the empty folder updates/. A program goes to M or
# U according to where the build puts it, so each program's folder needs no install rule.

function(sumstone_collect_targets dir result)
  get_property(targets DIRECTORY "${dir}" PROPERTY BUILDSYSTEM_TARGETS)
  get_property(subdirs DIRECTORY "${dir}" PROPERTY SUBDIRECTORIES)
  foreach(sub IN LISTS subdirs)
    sumstone_collect_targets("${sub}" more)
    list(APPEND targets ${more})
  endforeach()
  set(${result} ${targets} PARENT_SCOPE)
endfunction()

sumstone_collect_targets("${CMAKE_SOURCE_DIR}" sumstone_all_targets)
foreach(target IN LISTS sumstone_all_targets)
  get_target_property(type ${target} TYPE)
  if(NOT type STREQUAL "EXECUTABLE")
    continue()
  endif()
  get_target_property(folder ${target} RUNTIME_OUTPUT_DIRECTORY)
  if(folder STREQUAL SUMSTONE_M)
    install(TARGETS ${target} RUNTIME DESTINATION .)
  elseif(folder STREQUAL SUMSTONE_U)
    install(TARGETS ${target} RUNTIME DESTINATION Update)
  endif()
endforeach()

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
