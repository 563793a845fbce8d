#!/usr/bin/env bash
# The road of an update, against the demo update server on a free port of 127.0.0.1: Update starts
# Sumstone Updater; "Check for updates" makes the running Sumstone quit, rewrites version.ini,
# replaces the listed file, starts a new Sumstone and logs each step; the file list shows the
# release's list. The installation trusts the demo key that the server signs its release with.
# The user's work in Sumstone (text typed into the digest field and the log) comes back in the
# Sumstone that the run starts, and again after a second run that finds the release up-to-date;
# a Sumstone closed by its close mark keeps nothing for the next start.
source "$(dirname "$0")/session.sh"
: "${E2E_DEMO_SERVER:?E2E_DEMO_SERVER must name scripts/demo-update-server}"
: "${E2E_DEMO_KEY_DIR:?E2E_DEMO_KEY_DIR must name the demo key folder of the build}"
served="$(dirname "$E2E_DEMO_SERVER")/demo-release/Sumstone/update"

start_session 1024x768

step "demo update server"
key="$("$E2E_DEMO_SERVER" --key-dir "$E2E_DEMO_KEY_DIR" --print-public-key)" ||
    fail "the demo update server gave no public key"
start_program "$E2E_DEMO_SERVER" --port 0 --key-dir "$E2E_DEMO_KEY_DIR"
serving() { grep -o '127\.0\.0\.1:[0-9]*' "$WORK/programs.log" >"$WORK/host"; }
wait_until serving || fail "the demo update server did not start"
printf 'UpdateHost=%s\r\nPublicKey=%s\r\n' "$(head -n 1 "$WORK/host")" "$key" \
    >"$M/Update/updater.ini"
echo "An older file that the release replaces" >"$M/ReleaseNotes.txt"
release="$(sed -n '3{s/\r$//;p}' "$served/versioninfo.ini")"
[[ "$(sed -n '3{s/\r$//;p}' "$M/version.ini")" != "$release" ]] ||
    fail "the installed tree already names release $release"

open_updater
old=$SUMSTONE updater_window=$UPDATER_WINDOW

step "the user's work: text typed into the digest field and the log"
typed_field="expected 0123" typed_log="notes of my own"
xdotool windowraise "$SUMSTONE_WINDOW"
type_into() {  # window, x, y, text
    click "$1" "$2" "$3"
    xdotool type --delay 15 "$4"
}
type_into "$SUMSTONE_WINDOW" $((50 + 120)) $((32 + 10)) "$typed_field"
type_into "$SUMSTONE_WINDOW" $((10 + 160)) $((72 + 100)) "$typed_log"
typed() { copy_field "$SUMSTONE_WINDOW" $((10 + 160)) $((72 + 100)) && [[ "$TEXT" == "$typed_log" ]]; }
wait_until typed || fail "the log took \"$TEXT\", not \"$typed_log\""
xdotool windowraise "$updater_window"

step "Check for updates"
click "$updater_window" $((16 + 92)) $((8 + 12))
wait_until ended "$old" || fail "the running Sumstone did not quit"
wait "$old" && code=0 || code=$?
((code == 0)) || fail "the old Sumstone ended with status $code"
find_new() { program_with_window "$M/Sumstone" "Sumstone" "$old"; }
new_started() { [[ -n "$(find_new)" ]]; }
wait_until new_started || fail "no new Sumstone was started from $M"
new=$(find_new)
geometry_of "$(windows_of "$new" '^Sumstone$' | head -n 1)"
[[ "$WIDTH x $HEIGHT" == "340 x 340" ]] || fail "the new Sumstone shows a $WIDTH x $HEIGHT window"

step "the updater's log and file list"
log="Closing Sumstone...
Sumstone Closed...
Checking for updates...
Updated ReleaseNotes.txt
Opening Sumstone...
Close Updater..."
log_done() {
    copy_field "$updater_window" $((8 + 100)) $((50 + 38))
    [[ "$TEXT" == *"Close Updater..." ]]
}
wait_until log_done || fail "the updater's log did not end in \"Close Updater...\": $TEXT"
[[ "$TEXT" == "$log" ]] || fail "the updater's log reads:$(echo; echo "$TEXT")"
copy_field "$updater_window" $((8 + 100)) $((149 + 150))
[[ "$TEXT" == "$(tr -d '\r' <"$served/update$release.upd")" ]] ||
    fail "the file list reads \"$TEXT\""

step "what the run left in the installation"
with_crlf="$(sed 's/\r$//; s/$/\r/' "$served/versioninfo.ini" | od -c)"
[[ "$(od -c <"$M/version.ini")" == "$with_crlf" ]] ||
    fail "version.ini is not the server's record with CR LF:$(echo; cat -A "$M/version.ini")"
cmp "$M/ReleaseNotes.txt" "$served/ReleaseNotes.txt" || fail "ReleaseNotes.txt was not replaced"
cmp "$M/Update/updates/update$release.upd" "$served/update$release.upd" ||
    fail "the release file list was not kept in Update/updates"

step "the new Sumstone shows the log and the field as the user left them"
new_window=$(windows_of "$new" '^Sumstone$' | head -n 1)
# Checks that Sumstone's window $1 shows $2 in the digest field and $3 in the log.
expect_work() {
    work_window="$1" work_field="$2" work_log="$3"
    field_back() {
        copy_field "$work_window" $((50 + 120)) $((32 + 10)) && [[ "$TEXT" == "$work_field" ]]
    }
    wait_until field_back || fail "the digest field reads \"$TEXT\", not \"$work_field\""
    copy_field "$work_window" $((10 + 160)) $((72 + 100))
    [[ "$TEXT" == "$work_log" ]] || fail "the log reads:$(echo; echo "$TEXT")"
}
expect_work "$new_window" "$typed_field" "$typed_log"

step "a second updater, \"Your Sumstone is up-to-date\", and the log kept again"
kill "$UPDATER"
wait_until ended "$UPDATER" || fail "the first updater did not end"
click_update "$new_window"
click "$UPDATER_WINDOW" $((16 + 92)) $((8 + 12))
wait_box "$UPDATER" "$UPDATER_WINDOW"
xdotool windowfocus --sync "$BOX"
xdotool key Return
find_newest() { program_with_window "$M/Sumstone" "Sumstone" "$old" "$new"; }
newest_started() { [[ -n "$(find_newest)" ]]; }
wait_until newest_started || fail "no Sumstone was started after the up-to-date run"
newest=$(find_newest)
newest_window=$(windows_of "$newest" '^Sumstone$' | head -n 1)
expect_work "$newest_window" "$typed_field" "$typed_log"

step "the close mark keeps nothing: the next Sumstone starts empty"
click "$newest_window" $((328 + 5)) $((4 + 5))
wait_until ended "$newest" || fail "the close mark did not end Sumstone"
start_program "$M/Sumstone"
last=$STARTED
last_window=$(wait_window "$last" '^Sumstone$') || fail "Sumstone showed no window"
# One letter typed into each shows whether anything was there before it: a copy out of an empty
# field would leave the clipboard as it was.
type_into "$last_window" $((50 + 120)) $((32 + 10)) "x"
type_into "$last_window" $((10 + 160)) $((72 + 100)) "x"
expect_work "$last_window" "x" "x"
step "passed"
