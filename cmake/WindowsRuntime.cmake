# Included at the end of the top-level CMakeLists for Windows, once every target exists: gives
# every executable (programs, tests and their helpers) the application manifest (UTF-8 as its
# ANSI code page, per-monitor DPI awareness, common controls 6), so that a test runs as the
# programs do, gives each program its own icon and version resource, and puts beside each program the DLLs it loads that Windows does not carry, so the
# build tree's layout runs as it stands.
enable_language(RC)
set(SUMSTONE_APPLICATION_MANIFEST "${CMAKE_CURRENT_LIST_DIR}/Application.manifest")
configure_file("${CMAKE_CURRENT_LIST_DIR}/Application.rc.in" "${CMAKE_BINARY_DIR}/Application.rc"
  @ONLY)
set_property(SOURCE "${CMAKE_BINARY_DIR}/Application.rc" APPEND PROPERTY OBJECT_DEPENDS
  "${SUMSTONE_APPLICATION_MANIFEST}")

function(sumstone_executables_in directory result)
  get_property(targets DIRECTORY "${directory}" PROPERTY BUILDSYSTEM_TARGETS)
  set(found "")
  foreach(target IN LISTS targets)
    get_target_property(type ${target} TYPE)
    if(type STREQUAL "EXECUTABLE")
      list(APPEND found ${target})
    endif()
  endforeach()
  get_property(subdirectories DIRECTORY "${directory}" PROPERTY SUBDIRECTORIES)
  foreach(subdirectory IN LISTS subdirectories)
    sumstone_executables_in("${subdirectory}" more)
    list(APPEND found ${more})
  endforeach()
  set(${result} ${found} PARENT_SCOPE)
endfunction()

sumstone_executables_in("${PROJECT_SOURCE_DIR}" executables)
foreach(executable IN LISTS executables)
  target_sources(${executable} PRIVATE "${CMAKE_BINARY_DIR}/Application.rc")
endforeach()

# The two programs are GUI programs (no console window opens with them) and carry their icon
# and version resource; the scripts name the icons by absolute path.
target_sources(Sumstone PRIVATE "${SUMSTONE_VERSION_RC}")
target_sources(updater PRIVATE "${UPDATER_VERSION_RC}")
set_source_files_properties("${SUMSTONE_VERSION_RC}" PROPERTIES
  OBJECT_DEPENDS "${PROJECT_SOURCE_DIR}/skins/hash/Sumstone.ico")
set_source_files_properties("${UPDATER_VERSION_RC}" PROPERTIES
  OBJECT_DEPENDS "${PROJECT_SOURCE_DIR}/skins/updater/SumstoneUpdater.ico")
set_target_properties(Sumstone updater PROPERTIES WIN32_EXECUTABLE ON)

# The DLLs beside a program: the MinGW-w64 runtime (C++ library, unwinder, threads), the Qt
# modules and the plugins the programs load, and the cross-built libraries'.
set(runtime_dlls "")
foreach(dll libstdc++-6.dll libgcc_s_seh-1.dll libwinpthread-1.dll)
  execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=${dll}
    OUTPUT_VARIABLE path OUTPUT_STRIP_TRAILING_WHITESPACE)
  if(NOT IS_ABSOLUTE "${path}" OR NOT EXISTS "${path}")
    message(FATAL_ERROR "The compiler has no ${dll}")
  endif()
  list(APPEND runtime_dlls "${path}")
endforeach()
foreach(module Core Gui Widgets)
  list(APPEND runtime_dlls "$<TARGET_FILE:Qt6::${module}>")
endforeach()
foreach(prefix IN LISTS SUMSTONE_WINDOWS_PREFIXES)
  file(GLOB dlls "${prefix}/bin/libcurl*.dll" "${prefix}/bin/libjpeg*.dll"
    "${prefix}/bin/libcrypto*.dll" "${prefix}/bin/libsodium*.dll")
  list(APPEND runtime_dlls ${dlls})
endforeach()
set(plugin_dlls "platforms/$<TARGET_FILE_NAME:Qt6::QWindowsIntegrationPlugin>|$<TARGET_FILE:Qt6::QWindowsIntegrationPlugin>")
if(TARGET Qt6::QWindowsVistaStylePlugin)
  list(APPEND plugin_dlls
    "styles/$<TARGET_FILE_NAME:Qt6::QWindowsVistaStylePlugin>|$<TARGET_FILE:Qt6::QWindowsVistaStylePlugin>")
endif()

set(copies "")
foreach(program Sumstone updater)
  list(APPEND copies COMMAND ${CMAKE_COMMAND} -E copy_if_different ${runtime_dlls}
    "$<TARGET_FILE_DIR:${program}>")
  foreach(plugin IN LISTS plugin_dlls)
    string(REPLACE "|" ";" plugin "${plugin}")
    list(GET plugin 0 name)
    list(GET plugin 1 file)
    list(APPEND copies COMMAND ${CMAKE_COMMAND} -E copy_if_different "${file}"
      "$<TARGET_FILE_DIR:${program}>/${name}")
  endforeach()
endforeach()
add_custom_target(windows-runtime ALL ${copies} VERBATIM
  COMMENT "Putting the DLLs that the programs load beside them")
add_dependencies(windows-runtime Sumstone updater)

# `cmake --install` lays the same DLLs and plugins beside each installed program, so that the
# install tree (M, and U = M/Update) runs as it stands wherever it is copied: Debian's cross-built
# Qt has no deployment tool of its own, and the programs' DLLs are few and known.
foreach(destination . Update)
  install(FILES ${runtime_dlls} DESTINATION ${destination})
  foreach(plugin IN LISTS plugin_dlls)
    string(REPLACE "|" ";" plugin "${plugin}")
    list(GET plugin 0 name)
    list(GET plugin 1 file)
    get_filename_component(folder "${name}" DIRECTORY)
    install(FILES "${file}" DESTINATION ${destination}/${folder})
  endforeach()
endforeach()
