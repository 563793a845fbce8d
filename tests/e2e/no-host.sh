#!/usr/bin/env bash
# An install ships no update host. In the installed tree, "Check for updates" shows a box (the
# failure box that names Update/updater.ini), and nothing else happens: no file is fetched, the running Sumstone
# is not asked to quit and no second one starts, and the updater's log stays empty.
source "$(dirname "$0")/session.sh"

start_session 1024x768

step "the installed setting names no host"
grep -qx $'UpdateHost=\r' "$M/Update/updater.ini" ||
    fail "the installed updater.ini sets a host:$(echo; cat -A "$M/Update/updater.ini")"

open_updater
sumstone=$SUMSTONE window=$SUMSTONE_WINDOW updater=$UPDATER updater_window=$UPDATER_WINDOW

step "Check for updates shows the failure box"
click "$updater_window" $((16 + 92)) $((8 + 12))
wait_box "$updater" "$updater_window"
# Its text, which no X tool reads back, is checked by the updater's own tests with this file.
xdotool windowfocus --sync "$BOX"
xdotool key Return
box_gone() { ! box_shown "$updater" "$updater_window"; }
wait_until box_gone || fail "Enter did not close the box"

step "nothing else happened"
[[ ! -e "$M/Update/versioninfo.ini" ]] || fail "the server version record was fetched"
running "$sumstone" || fail "Sumstone ended"
[[ "$(windows_of "$sumstone" '^Sumstone$' | head -n 1)" == "$window" ]] ||
    fail "Sumstone's window is gone"
[[ -z "$(program_with_window "$M/Sumstone" "Sumstone" "$sumstone")" ]] ||
    fail "a second Sumstone was started"
copy_field "$updater_window" $((8 + 100)) $((50 + 38))
[[ -z "$TEXT" ]] || fail "the updater logged: $TEXT"
step "passed"
