#!/usr/bin/env bash
# A file chosen through Open File and the real open dialog (its path typed, then Enter) shows its
# MD5 digest in the digest field, and Save Log (a name typed into the real save dialog) writes
# the log's one entry to that name with ".txt" added.
source "$(dirname "$0")/session.sh"

start_session 1024x768
mkdir "$WORK/files"
file="$WORK/files/sample data.bin"    # a blank in the name, as the dialog must take it
head -c 200003 /dev/urandom >"$file"  # many blocks and a part block
digest="$(md5sum "$file" | cut -d' ' -f1 | tr a-f A-F)"

start_program "$M/Sumstone"
sumstone=$STARTED
window=$(wait_window "$sumstone" '^Sumstone$') || fail "Sumstone showed no window"

step "Open File, then the path typed into the open dialog"
click "$window" $((34 + 30)) $((311 + 7))
dialog=$(wait_window "$sumstone" '^Open$') || fail "Open File showed no open dialog"
type_and_enter "$dialog" "$file"
no_dialog() { [[ -z "$(windows_of "$sumstone" '^Open$')" ]]; }
wait_until no_dialog || fail "the open dialog stayed open"

has_digest() { copy_field "$window" $((50 + 120)) $((32 + 10)) && [[ "$TEXT" == "$digest" ]]; }
wait_until has_digest || fail "the digest field shows \"$TEXT\", not $digest"

step "Save Log, then a name typed into the save dialog"
click "$window" $((104 + 30)) $((311 + 7))
dialog=$(wait_window "$sumstone" '^Save As$') || fail "Save Log showed no save dialog"
type_and_enter "$dialog" "$WORK/files/hash log"
# The log is written whole under its final name, so once it is there it is complete.
wait_until test -f "$WORK/files/hash log.txt" || fail "no \"hash log.txt\" was written"
expected="$(printf 'Checked the file: %s\r\nMD5 hash: %s\r\n%s\r\n' "$file" "$digest" \
    "------------------------------" | od -c)"
[[ "$(od -c <"$WORK/files/hash log.txt")" == "$expected" ]] ||
    fail "the saved log holds:$(echo; cat -A "$WORK/files/hash log.txt")"
step "passed"
