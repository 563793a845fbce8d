# Reads VersionFacts.txt, the one place that holds both programs' version facts, into variables
# named after its keys (SUMSTONE_FILE_VERSION, UPDATER_PRODUCT_NAME, ...). Included before
# project(), so that the project's version is Sumstone's file version and cannot drift from it.
set(VERSION_FACTS_FILE "${CMAKE_CURRENT_LIST_DIR}/../VersionFacts.txt")
get_filename_component(VERSION_FACTS_FILE "${VERSION_FACTS_FILE}" ABSOLUTE)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${VERSION_FACTS_FILE}")
file(STRINGS "${VERSION_FACTS_FILE}" fact_lines REGEX "^[A-Z_]+=")
foreach(line IN LISTS fact_lines)
  string(FIND "${line}" "=" equals)
  string(SUBSTRING "${line}" 0 ${equals} key)
  math(EXPR after "${equals} + 1")
  string(SUBSTRING "${line}" ${after} -1 value)
  set(${key} "${value}")
endforeach()
if(NOT SUMSTONE_FILE_VERSION)
  message(FATAL_ERROR "${VERSION_FACTS_FILE} lacks SUMSTONE_FILE_VERSION")
endif()
