# sumstone_export_headers(<target> [AS <name>] [FILES <header>...]): gives the users of <target>
# the headers of the folder that defines it, and only them, under the folder's path from the
# source root ("digest/DigestSession.h") or under <name>. Each target has an include folder of
# its own in the build tree that links to its source folder (or, with FILES, to each header
# named), so an include reaches only the libraries its target links and an include circle is a
# link circle, which the build refuses.
function(sumstone_export_headers target)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "AS" "FILES")
  file(RELATIVE_PATH name "${PROJECT_SOURCE_DIR}" "${CMAKE_CURRENT_SOURCE_DIR}")
  if(arg_AS)
    set(name "${arg_AS}")
  endif()
  set(root "${PROJECT_BINARY_DIR}/include/${target}")
  if(arg_FILES)
    file(MAKE_DIRECTORY "${root}/${name}")
    foreach(header IN LISTS arg_FILES)
      get_filename_component(header_name "${header}" NAME)
      sumstone_link("${header}" "${root}/${name}/${header_name}")
    endforeach()
  else()
    get_filename_component(parent "${root}/${name}" DIRECTORY)
    file(MAKE_DIRECTORY "${parent}")
    sumstone_link("${CMAKE_CURRENT_SOURCE_DIR}" "${root}/${name}")
  endif()
  # A library of headers alone (INTERFACE) passes them on as any other library does.
  get_target_property(type ${target} TYPE)
  if(type STREQUAL "INTERFACE_LIBRARY")
    target_include_directories(${target} INTERFACE "${root}")
  else()
    target_include_directories(${target} PUBLIC "${root}")
  endif()
endfunction()

# Makes `link` a symbolic link to `to`, unless it is one already.
function(sumstone_link to link)
  if(IS_SYMLINK "${link}")
    file(READ_SYMLINK "${link}" current)
    if(current STREQUAL to)
      return()
    endif()
    file(REMOVE "${link}")
  endif()
  file(CREATE_LINK "${to}" "${link}" SYMBOLIC)
endfunction()
