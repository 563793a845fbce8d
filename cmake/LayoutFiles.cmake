# Writes the build tree's own version.ini (in M) and Update/updater.ini (in U), run as a build step
# (cmake -P) so that configuring starts no program. The setting names the local demo server and
# trusts the demo key pair of this build folder, made here on first use and never part of the
# sources; no install trusts it.
#
# A run rewrites version.ini and the user edits updater.ini in the layout, and every build runs
# this again, so a layout file is written only when it is missing or still holds what the build
# last wrote there (it then follows a changed template). With RESET set, both are put back as
# built.
#
# Expects SOURCE_DIR, BUILD_LAYOUT (the copies as built), M, U, RELEASE and KEY_DIR.
set(SUMSTONE_RELEASE "${RELEASE}")
set(SUMSTONE_UPDATE_HOST "127.0.0.1:8717")
set(SUMSTONE_PUBLIC_KEY_SETTING ";PublicKey=")
execute_process(
  COMMAND "${SOURCE_DIR}/scripts/demo-update-server" --key-dir "${KEY_DIR}" --print-public-key
  OUTPUT_VARIABLE demo_public_key OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE made)
if(made EQUAL 0)
  set(SUMSTONE_PUBLIC_KEY_SETTING "PublicKey=${demo_public_key}")
else()
  message(WARNING "No demo key (${made}): the build tree's updater.ini trusts no publisher")
endif()

foreach(entry IN ITEMS "version.ini|${M}" "updater.ini|${U}")
  string(REPLACE "|" ";" entry "${entry}")
  list(GET entry 0 file)
  list(GET entry 1 folder)
  set(built "${BUILD_LAYOUT}/${file}")
  set(placed "${folder}/${file}")
  set(untouched FALSE)
  if(EXISTS "${placed}" AND EXISTS "${built}")
    file(SHA256 "${placed}" placed_digest)
    file(SHA256 "${built}" built_digest)
    if(placed_digest STREQUAL built_digest)
      set(untouched TRUE)
    endif()
  endif()
  configure_file("${SOURCE_DIR}/cmake/${file}.in" "${built}" @ONLY NEWLINE_STYLE CRLF)
  if(RESET OR untouched OR NOT EXISTS "${placed}")
    file(COPY_FILE "${built}" "${placed}")
  endif()
endforeach()
