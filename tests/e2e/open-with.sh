#!/usr/bin/env bash
# Files named on the command line: a start with two files hashes both, in order, once its window
# shows; a second start with a file hands it to the running Sumstone, whose log gains its entry,
# and ends with status 0 and no box; a second start without files still shows "Sumstone is
# already running!"; and a second start whose files the running Sumstone cannot take (it is
# stopped) shows that box too, while the files it could not hand over are never hashed.
source "$(dirname "$0")/session.sh"

start_session 1024x768
mkdir "$WORK/files"
for name in "first file.bin" second.bin third.bin unreached.bin fourth.bin; do
    head -c $((100000 + RANDOM)) /dev/urandom >"$WORK/files/$name"
done
digest_of() { md5sum "$1" | cut -d' ' -f1 | tr a-f A-F; }
entry() { printf 'Checked the file: %s\nMD5 hash: %s\n------------------------------' "$1" "$(digest_of "$1")"; }

# Sets TEXT to the hash log's text, line ends as the clipboard gives them.
read_log() {
    copy_field "$window" $((10 + 160)) $((72 + 100))
    TEXT="${TEXT//$'\r'/}"
}
log_is() { read_log && [[ "$TEXT" == "$1" ]]; }

step "a start with two files, one named relative to the current folder"
cd "$WORK/files"
start_program "$M/Sumstone" "first file.bin" "$WORK/files/second.bin"
sumstone=$STARTED
cd - >/dev/null
window=$(wait_window "$sumstone" '^Sumstone$') || fail "Sumstone showed no window"
expected="$(entry "$WORK/files/first file.bin")"$'\n'"$(entry "$WORK/files/second.bin")"
wait_until log_is "$expected" || fail "the log holds \"$TEXT\", not \"$expected\""

# Starts Sumstone with the arguments given and sets SECOND to its process.
start_second() {
    start_program "$M/Sumstone" "$@"
    SECOND=$STARTED
}
# Waits until process $1 has ended by itself and checks that its status was 0.
ended_with_0() {
    wait_until ended "$1" || fail "the second start still runs (a box up?)"
    wait "$1" && code=0 || code=$?
    ((code == 0)) || fail "the second start ended with status $code"
}

step "a second start with a file hands it over and ends with 0, showing nothing"
start_second "$WORK/files/third.bin"
ended_with_0 "$SECOND"
expected+=$'\n'"$(entry "$WORK/files/third.bin")"
wait_until log_is "$expected" || fail "the log holds \"$TEXT\", not \"$expected\""

step "a second start without files shows its box"
start_second
box=$(wait_window "$SECOND" '^Sumstone$') || fail "the second start showed no box"
xdotool windowfocus "$box"
xdotool key Return
ended_with_0 "$SECOND"

step "a second start whose files the stopped Sumstone cannot take shows its box"
kill -STOP "$sumstone"
start_second "$WORK/files/unreached.bin"
# It waits a while for an answer before giving up.
box=$(DEADLINE=30 wait_window "$SECOND" '^Sumstone$') || fail "the second start showed no box"
kill -CONT "$sumstone"
xdotool windowfocus "$box"
xdotool key Return
ended_with_0 "$SECOND"
# Requests are taken in the order they came: once a later file's entry is in, the unreached
# file's would be before it.
start_second "$WORK/files/fourth.bin"
ended_with_0 "$SECOND"
expected+=$'\n'"$(entry "$WORK/files/fourth.bin")"
wait_until log_is "$expected" || fail "the log holds \"$TEXT\", not \"$expected\""
running "$sumstone" || fail "the first Sumstone ended"
step "passed"
