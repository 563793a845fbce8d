#!/usr/bin/env bash
# The installed "Check files with Sumstone" on checksum lists. Nautilus' script, started in the
# list's folder with the list's name as Nautilus starts it, checks every file that a SHA256SUMS
# written by sha256sum names from a sub-folder (a matching file, a damaged one, a missing one, a
# name with a blank and one that sha256sum escapes for its "\"): their entries in the log in the
# list's order, the missing one without a box of its own, one box that sums the list up (its text
# is the presenter's and the window's tests' to check), and the field red.
# Dolphin's action on a second list, with Sumstone running, hands it over: that start ends with
# status 0 and the running Sumstone checks the list, with no box as every file matches. A list
# that names no file says so in a box that is painted, with and without a window manager.
source "$(dirname "$0")/session.sh"

start_session 1024x768
nautilus="$E2E_TREE/share/nautilus/scripts/Check files with Sumstone"
dolphin="$E2E_TREE/share/kio/servicemenus/sumstone-check-files.desktop"
[[ -x "$nautilus" && -f "$dolphin" ]] || fail "the tree holds no Check files with Sumstone actions"

mkdir -p "$WORK/dl/sub" "$WORK/more"
for name in "good file.iso" bad.iso missing.iso 'back\slash'; do printf abc >"$WORK/dl/sub/$name"; done
(cd "$WORK/dl" && sha256sum "sub/good file.iso" sub/bad.iso sub/missing.iso 'sub/back\slash' >SHA256SUMS)
grep -q '^\\' "$WORK/dl/SHA256SUMS" || fail "sha256sum escaped no name"
printf abd >"$WORK/dl/sub/bad.iso"
rm "$WORK/dl/sub/missing.iso"
printf 'message digest' >"$WORK/more/other.bin"
(cd "$WORK/more" && md5sum other.bin >other.md5)

digest_of() { md5sum <"$1" | cut -d' ' -f1 | tr a-f A-F; }
entry() { printf 'Checked the file: %s\nMD5 hash: %s\n------------------------------' "$1" "$(digest_of "$1")"; }
read_log() {
    copy_field "$window" $((10 + 160)) $((72 + 100))
    TEXT="${TEXT//$'\r'/}"
}
log_is() { read_log && [[ "$TEXT" == "$1" ]]; }
# The visible windows of process $1 titled Sumstone but the hash window, one a line.
boxes_of() { windows_of "$1" '^Sumstone$' | grep -vx "$window" || true; }
box_up() { [[ -n "$(boxes_of "$1")" ]]; }

step "Nautilus' script on SHA256SUMS, in its folder"
cd "$WORK/dl"
start_program "$nautilus" SHA256SUMS
sumstone=$STARTED
cd - >/dev/null
window=$(wait_window "$sumstone" '^Sumstone$') || fail "Sumstone showed no window"
wait_until box_up "$sumstone" || fail "no box summed the list up"
box=$(boxes_of "$sumstone" | head -n 1)
# The colour of the digest field at $1, $2 of the field, as the screen shows it: by default its
# ground, right of the digits and left of the verdict's shape.
field_ground() {
    client_geometry "$window"
    import -display "$DISPLAY" -window root \
        -crop "1x1+$((X + 50 + ${1:-214}))+$((Y + 32 + ${2:-10}))" \
        -depth 8 txt:- 2>/dev/null | grep -o '#[0-9A-Fa-f]\{6\}' | head -n 1
}
# The drop's verdict: red, though the last file shown matched, and a cross at the field's right
# end, whose middle is drawn in the text's colour.
field_red() { [[ "$(field_ground)" == "#F8B4B0" ]]; }
wait_until field_red || fail "the field's ground is $(field_ground), not red"
[[ "$(field_ground 230 10)" == "#000000" ]] ||
    fail "the middle of the field's shape is $(field_ground 230 10), not the cross's black"
xdotool windowfocus "$box"
xdotool key Return
gone() { ! box_up "$sumstone"; }
wait_until gone || fail "the box stayed up"
expected="$(entry "$WORK/dl/sub/good file.iso")"$'\n'"$(entry "$WORK/dl/sub/bad.iso")"$'\n'"$(entry "$WORK/dl/sub/back\\slash")"
wait_until log_is "$expected" || fail "the log holds \"$TEXT\", not \"$expected\""

step "Dolphin's action on a second list hands it to the running Sumstone"
exec_line="$(sed -n 's/^Exec=//p' "$dolphin")"
[[ "$exec_line" == *' --check %F' ]] || fail "Dolphin's action runs $exec_line"
list="$WORK/more/other.md5"
eval "set -- ${exec_line%\%F}\"\$list\""
start_program "$@"
second=$STARTED
wait_until ended "$second" || fail "the second start still runs (a box up?)"
wait "$second" && code=0 || code=$?
((code == 0)) || fail "the second start ended with status $code"
expected+=$'\n'"$(entry "$WORK/more/other.bin")"
wait_until log_is "$expected" || fail "the log holds \"$TEXT\", not \"$expected\""
box_up "$sumstone" && fail "a list whose files all match showed a box"
running "$sumstone" || fail "Sumstone ended"

# More than a few colours in the window's own pixels: its ground, the text and the button drawn,
# not a window left black.
painted() {
    local colours
    colours=$(import -display "$DISPLAY" -window "$1" miff:- 2>/dev/null | convert - -format '%k' info:) &&
        ((colours > 16))
}
printf '# no file here\n' >"$WORK/more/empty.md5"
for manager in none openbox; do
    step "a list that names no file says so in a painted box (window manager: $manager)"
    [[ "$manager" == none ]] || start_window_manager
    start_program "$M/Sumstone" --check "$WORK/more/empty.md5"
    handover=$STARTED
    wait_until box_up "$sumstone" || fail "no box said that the list names no file"
    box=$(boxes_of "$sumstone" | head -n 1)
    wait_until painted "$box" || fail "the box was not painted"
    xdotool windowfocus "$box"
    xdotool key Return
    wait_until gone || fail "the box stayed up"
    wait_until ended "$handover" || fail "the start that handed the list over still runs"
done
step "passed"
