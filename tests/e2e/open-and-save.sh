#!/usr/bin/env bash
# Open File and Save Log through the real dialogs, by keyboard and by mouse. Open File takes a
# path typed into the open dialog (then Enter) and a file double-clicked in its list; each shows
# its MD5 digest in the digest field; a typed name that does not exist gives one box (#103).
# Save Log writes each of its file types, chosen in the save dialog's list of types with the
# keys or with the mouse, and each name typed with and without the type's suffix: the plain log
# gets ".txt" every time, replacing a file without a question, the checksum lists their suffix
# unless the name has it, and md5sum -c and sha256sum -c verify the lists in their folder; the
# SHA-256 list leaves out a file changed since it was logged, and a box says so. Each dialog
# offers the name chosen last (the save dialog's without the suffix it added); Escape cancels
# it. Qt's dialogs keep what they last showed in the user's QtProject.conf.
source "$(dirname "$0")/session.sh"

start_session 1024x768
mkdir "$WORK/files"
file="$WORK/files/sample data.bin"    # a blank in the name, as the dialog must take it
head -c 200003 /dev/urandom >"$file"  # many blocks and a part block
other="$WORK/files/another file.bin"  # first in the dialog's list, for the mouse
printf 'message digest' >"$other"
digest_of() { md5sum <"$1" | cut -d' ' -f1 | tr a-f A-F; }

start_program "$M/Sumstone"
sumstone=$STARTED
window=$(wait_window "$sumstone" '^Sumstone$') || fail "Sumstone showed no window"
has_digest() { copy_field "$window" $((50 + 120)) $((32 + 10)) && [[ "$TEXT" == "$1" ]]; }

# Clicks button $1 (its left edge) of the hash window and waits for the dialog titled $2; sets
# DIALOG and its geometry (X, Y, WIDTH, HEIGHT).
open_dialog() {
    click "$window" $(($1 + 30)) $((311 + 7))
    DIALOG=$(wait_window "$sumstone" "^$2\$") || fail "the button showed no \"$2\" dialog"
    geometry_of "$DIALOG"
}
dialog_closed() { [[ -z "$(windows_of "$sumstone" "^$1\$")" ]]; }

# The places in Qt's file dialog, from its edges: the name field and the Save (Open) button on
# the row above the bottom one, the list of types on the bottom row, the list's first file
# below its header.
name_field() { echo $((WIDTH / 2)) $((HEIGHT - 54)); }
accept_button() { echo $((WIDTH - 51)) $((HEIGHT - 54)); }
types_list() { echo $((WIDTH / 2)) $((HEIGHT - 24)); }
first_file() { echo 160 70; }

# The text of the dialog's name field, in TEXT.
name_in_field() {
    read -r x y < <(name_field)
    copy_field "$DIALOG" "$x" "$y"
}
# The boxes of Sumstone: its visible windows titled Sumstone but the hash window.
boxes() { windows_of "$sumstone" '^Sumstone$' | grep -vx "$window" || true; }

step "Open File, then the path typed into the open dialog and Enter"
open_dialog 34 Open
type_and_enter "$DIALOG" "$file"
wait_until dialog_closed Open || fail "the open dialog stayed open"
wait_until has_digest "$(digest_of "$file")" || fail "the digest field shows \"$TEXT\""

step "Open File, then the first file of the dialog's list double-clicked"
open_dialog 34 Open
read -r x y < <(first_file)
xdotool mousemove --window "$DIALOG" "$x" "$y" click --repeat 2 --delay 100 1
wait_until dialog_closed Open || fail "the open dialog stayed open"
wait_until has_digest "$(digest_of "$other")" || fail "the digest field shows \"$TEXT\""

# Its text is the window's tests' to check; here one box comes, and the field stays.
step "Open File offers the name chosen last; a typed name that does not exist gives one box"
open_dialog 34 Open
name_in_field
[[ "$TEXT" == "another file.bin" ]] || fail "the open dialog offers \"$TEXT\""
xdotool key ctrl+a
type_and_enter "$DIALOG" "$WORK/files/no such file"
box_up() { [[ -n "$(boxes)" ]]; }
wait_until box_up || fail "no box came up"
box="$(boxes | head -n 1)"
xdotool windowfocus "$box"
xdotool key Return
no_box() { [[ -z "$(boxes)" ]]; }
wait_until no_box || fail "the box stayed up"
sleep 0.5  # a second box would follow at once
no_box || fail "a second box came up"
has_digest "$(digest_of "$other")" || fail "the digest field shows \"$TEXT\""

# Chooses the type at place $1 in the save dialog's list of types with the mouse: a click opens
# the list, a click on the type's row picks it.
choose_type_by_mouse() {
    local popup
    read -r x y < <(types_list)
    click "$DIALOG" "$x" "$y"
    list_up() {
        popup="$(windows_of "$sumstone" '.*' | grep -vx -e "$window" -e "$DIALOG" | head -n 1)"
        [[ -n "$popup" ]]
    }
    wait_until list_up || fail "the list of types did not open"
    client_geometry "$popup"
    # The list takes no click within a double-click's time of opening where the pointer has not
    # moved (the row of the type shown lies where the opening click was): a hand takes longer.
    sleep 0.5
    xdotool mousemove $((X + WIDTH / 2)) $((Y + HEIGHT * (2 * $1 + 1) / (2 * TYPES))) click 1
    list_down() { [[ -z "$(windows_of "$sumstone" '.*' | grep -vx -e "$window" -e "$DIALOG")" ]]; }
    wait_until list_down || fail "the list of types stayed open"
    geometry_of "$DIALOG"
}

# Save Log with type $1 chosen by mouse, the name $2 typed into the name field, and Save clicked.
save_by_mouse() {
    open_dialog 104 "Save As"
    choose_type_by_mouse "$1"
    read -r x y < <(name_field)
    click "$DIALOG" "$x" "$y"
    xdotool key ctrl+a
    xdotool type --delay 15 "$2"
    read -r x y < <(accept_button)
    click "$DIALOG" "$x" "$y"
    wait_until dialog_closed "Save As" || fail "the save dialog stayed open"
}

# Save Log with type $1 chosen by the keys (Tab from the name field to the list of types, then
# Down), back to the name field with Shift+Tab, the name $2 typed over the offered one, and Enter.
save_by_keys() {
    open_dialog 104 "Save As"
    xdotool windowfocus "$DIALOG"
    if (($1 > 0)); then
        xdotool key Tab
        for ((i = 0; i < $1; i++)); do xdotool key Down; done
        xdotool key shift+Tab
    fi
    xdotool key ctrl+a
    type_and_enter "$DIALOG" "$2"
    wait_until dialog_closed "Save As" || fail "the save dialog stayed open"
}

# Waits until file $1 holds what the command after it prints; a saved file replaces the one
# before it whole, so what it holds is either the old file or the whole new one.
holds() {
    same() { [[ -f "$1" && "$(od -c <"$1")" == "$(od -c < <("${@:2}"))" ]]; }
    wait_until same "$@" || fail "${1##*/} holds:$(echo; cat -A "$1" 2>&1)"
}
entry() { printf 'Checked the file: %s\r\nMD5 hash: %s\r\n%s\r\n' "$1" "$(digest_of "$1")" \
    "------------------------------"; }
log() { entry "$file"; entry "$other"; }
md5_list() { (cd "$WORK/files" && md5sum "sample data.bin" "another file.bin"); }
sha256_list() { (cd "$WORK/files" && sha256sum "sample data.bin" "another file.bin"); }
sha256_of_first() { (cd "$WORK/files" && sha256sum "sample data.bin"); }
TYPES=3

step "Save Log, Escape in the save dialog writes nothing"
open_dialog 104 "Save As"
xdotool windowfocus "$DIALOG"
xdotool key Escape
wait_until dialog_closed "Save As" || fail "Escape left the save dialog open"

step "Save Log, the first type as it opens, a name typed by the keys over a file of that name"
printf 'an older log, to be replaced without a question\r\n' >"$WORK/files/hash log.txt"
save_by_keys 0 "$WORK/files/hash log"
holds "$WORK/files/hash log.txt" log
[[ -z "$(boxes)" ]] || fail "the save asked a question"

step "Save Log offers the name chosen last; the first type chosen by mouse, a name with .txt"
open_dialog 104 "Save As"
name_in_field
[[ "$TEXT" == "hash log" ]] || fail "the save dialog offers \"$TEXT\""
xdotool key Escape
wait_until dialog_closed "Save As" || fail "Escape left the save dialog open"
save_by_mouse 0 "$WORK/files/plain.txt"
holds "$WORK/files/plain.txt.txt" log
step "Save Log, the MD5 checksum list chosen by mouse, a name without .md5"
save_by_mouse 1 "$WORK/files/sums"
holds "$WORK/files/sums.md5" md5_list
step "Save Log, the MD5 checksum list chosen by the keys, a name with .md5"
save_by_keys 1 "$WORK/files/again.md5"
holds "$WORK/files/again.md5" md5_list
checked="$(cd "$WORK/files" && md5sum --check --strict sums.md5)" || fail "md5sum -c: $checked"

step "Save Log, the SHA-256 checksum list chosen by mouse, a name without .sha256"
save_by_mouse 2 "$WORK/files/pub"
holds "$WORK/files/pub.sha256" sha256_list
checked="$(cd "$WORK/files" && sha256sum --check --strict pub.sha256)" ||
    fail "sha256sum -c: $checked"
[[ -z "$(boxes)" ]] || fail "a list of unchanged files showed a box"

# Its text is the window's tests' to check; here the box comes and the list leaves the file out.
step "Save Log, the SHA-256 checksum list chosen by the keys, a name with .sha256, a file changed"
printf 'changed since it was logged' >"$other"
save_by_keys 2 "$WORK/files/release.sha256"
wait_until box_up || fail "no box named the file left out"
xdotool windowfocus "$(boxes | head -n 1)"
xdotool key Return
wait_until no_box || fail "the box stayed up"
holds "$WORK/files/release.sha256" sha256_of_first
checked="$(cd "$WORK/files" && sha256sum --check --strict release.sha256)" ||
    fail "sha256sum -c: $checked"

written="$(cd "$WORK/files" && ls | sort | tr '\n' '|')"
expected="again.md5|another file.bin|hash log.txt|plain.txt.txt|pub.sha256|release.sha256|"
expected+="sample data.bin|sums.md5|"
[[ "$written" == "$expected" ]] || fail "the folder holds $written"

# What the README says the dialogs leave behind: the folder they showed last, among others.
grep -qF "lastVisited=file://$WORK/files" "$WORK/home/.config/QtProject.conf" ||
    fail "Qt's dialogs kept no QtProject.conf, or no folder in it"
step "passed"
