#!/usr/bin/env bash
# A file whose name is no UTF-8 (Latin-1's bytes, in a folder named so too) is hashed from every
# door a user meets, as md5sum hashes it: a start that names it relative to its folder, a second
# start that hands it over, a real drop of it by the X server's drag-and-drop protocol from a
# source that lists it as a file manager does, and its name pasted into the real open dialog as
# the log shows it. The log shows U+FFFD for each byte it cannot
# show, as it does for such a name in a checksum list.
source "$(dirname "$0")/session.sh"

: "${E2E_DRAG_SOURCE:?E2E_DRAG_SOURCE must name the drag source program}"
start_session 1024x768
folder="$WORK/caf"$'\xe9'
name=$'\xff\xfe latin1 bad.txt'
mkdir "$folder"
printf 'abc' >"$folder/$name"
head -c 100000 /dev/urandom >"$folder/other "$'\xe9'".bin"
digest_of() { md5sum <"$1" | cut -d' ' -f1 | tr a-f A-F; }
# The path as the log shows it: U+FFFD for each byte that is no UTF-8.
shown_of() { python3 -c 'import sys; sys.stdout.buffer.write(sys.argv[1].encode("utf-8", "surrogateescape").decode("utf-8", "replace").encode("utf-8"))' "$1"; }
entry() { printf 'Checked the file: %s\nMD5 hash: %s\n------------------------------' "$(shown_of "$1")" "$(digest_of "$1")"; }
read_log() {
    copy_field "$window" $((10 + 160)) $((72 + 100))
    TEXT="${TEXT//$'\r'/}"
}
log_is() { read_log && [[ "$TEXT" == "$1" ]]; }

step "a start that names the file relative to its folder"
cd "$folder"
start_program "$M/Sumstone" "$name"
sumstone=$STARTED
cd - >/dev/null
window=$(wait_window "$sumstone" '^Sumstone$') || fail "Sumstone showed no window"
expected="$(entry "$folder/$name")"
[[ "$expected" == *"MD5 hash: 900150983CD24FB0D6963F7D28E17F72"* ]] || fail "md5sum disagrees"
wait_until log_is "$expected" || fail "the log holds \"$TEXT\", not \"$expected\""

step "a second start hands another such file over"
start_program "$M/Sumstone" "$folder/other "$'\xe9'".bin"
second=$STARTED
wait_until ended "$second" || fail "the second start still runs (a box up?)"
expected+=$'\n'"$(entry "$folder/other "$'\xe9'".bin")"
wait_until log_is "$expected" || fail "the log holds \"$TEXT\", not \"$expected\""

step "a real drop of the file from a source that lists it as a file manager does"
uri="file://$(python3 -c 'import sys, urllib.parse; print(urllib.parse.quote(sys.argv[1].encode("utf-8", "surrogateescape")))' "$folder/$name")"
[[ "$uri" == *%FF%FE%20latin1%20bad.txt ]] || fail "the URI reads $uri"
start_program "$E2E_DRAG_SOURCE" "$uri"
source_pid=$STARTED
source_ready() { grep -qx ready "$WORK/programs.log"; }
wait_until source_ready || fail "the drag source did not start"
source_window=$(wait_window "$source_pid" '^Drag source$') || fail "the drag source shows no window"
client_geometry "$source_window"
from_x=$((X + 60)) from_y=$((Y + 60))
client_geometry "$window"
to_x=$((X + 170)) to_y=$((Y + 170))
xdotool mousemove "$from_x" "$from_y" mousedown 1
sleep 0.3
for i in 1 2 3 4 5 6 7 8 9 10; do
    xdotool mousemove $((from_x + (to_x - from_x) * i / 10)) $((from_y + (to_y - from_y) * i / 10))
    sleep 0.05
done
xdotool mouseup 1
dropped() { grep -q '^dropped ' "$WORK/programs.log"; }
wait_until dropped || fail "the drag never ended"
grep -qx 'dropped copy' "$WORK/programs.log" ||
    fail "the drop ended as $(grep '^dropped ' "$WORK/programs.log"), not a copy"
expected+=$'\n'"$(entry "$folder/$name")"
wait_until log_is "$expected" || fail "the log holds \"$TEXT\", not \"$expected\""
step "Open File, the path pasted into the real open dialog as the log shows it"
# Qt's dialog lists no name that is no UTF-8; a user pastes (or types) the name as it shows in
# the log, U+FFFD for each such byte, and Sumstone finds the one file in each folder that shows
# so.
shown_of "$folder/$name" >"$WORK/shown.txt"
start_program xclip -selection clipboard -t UTF8_STRING -i "$WORK/shown.txt"
on_clipboard() {
    [[ "$(timeout 5 xclip -o -selection clipboard 2>/dev/null)" == "$(cat "$WORK/shown.txt")" ]]
}
wait_until on_clipboard || fail "the clipboard does not hold the name"
click "$window" $((34 + 30)) $((311 + 7))
dialog=$(wait_window "$sumstone" '^Open$') || fail "Open File showed no open dialog"
xdotool windowfocus --sync "$dialog"
xdotool key ctrl+a ctrl+v Return
no_dialog() { [[ -z "$(windows_of "$sumstone" '^Open$')" ]]; }
wait_until no_dialog || fail "the open dialog stayed open"
expected+=$'\n'"$(entry "$folder/$name")"
wait_until log_is "$expected" || fail "the log holds \"$TEXT\", not \"$expected\""
boxes=$(windows_of "$sumstone" '^Sumstone$' | grep -vx "$window" || true)
[[ -z "$boxes" ]] || fail "a box came up"
step "passed"
