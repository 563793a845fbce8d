# Sumstone of the Windows install tree under Wine, in a fresh prefix, on Xvfb without a window
# manager: the window at 340 x 340 in the middle of the screen at 96 dpi and at 680 x 680 with the
# pictures drawn at twice the size at 192 dpi; "?" opens the About window, 500 x 250 in the
# middle, and a click on it closes it; a second start without files shows its box and ends with
# 0 once Enter dismisses it; a second start with a file hands the file over, ends with 0 and
# shows nothing, and the running Sumstone's log gains the file's entry under the path as given;
# a drop from an X program (E2E_DRAG_SOURCE) hashes the dropped file; Open File takes a Windows
# path typed into the real dialog and shows its digest; the log shows the dropped and the opened
# file under the system's own path, with backslashes, as the shell gives it; Save Log writes the
# log, CR LF, where the real save dialog was told, and the MD5 checksum list chosen by the keys
# names each file relative to the list's folder, with backslashes; a second start with --check
# hands that list over, and the files it names are checked under their full paths in the
# system's form, the one that changed named in the box and in the digest field's hover (as UI
# Automation reads the hover) as the list names it, with its backslash.
#
# A file held open for writing by another program gives "Error #103 - Make sure you are not
# choosing a folder." through Open File, and that box and then "Error #104 - Could not get hash
# information." in a drop.
#
# Usage: E2E_DRAG_SOURCE=... program.sh TREE HELPER (the install tree that `scripts/build
# --windows --dist` laid out; the Linux build's drag source of tests/programs; the Windows
# build's platform_process_helper.exe)
tree="$(realpath "$1")"
helper="$(realpath "$2")"
: "${E2E_DRAG_SOURCE:?E2E_DRAG_SOURCE must name the drag source of the Linux build}"
source "$(dirname "$0")/session.sh"
start_display 1111x777
new_prefix
M="$WORK/Sumstone"
cp -a "$tree" "$M"
read -r screen_width screen_height < <(xdotool getdisplaygeometry)

# Starts the copy's Sumstone with the arguments given; sets STARTED to its process.
start_sumstone() {
    wine "$M/Sumstone.exe" "$@" >>"$WORK/programs.log" 2>&1 &
    STARTED=$!
}
running() { kill -0 "$1" 2>/dev/null; }
ended() { ! running "$1"; }
ended_with_0() {
    wait_until ended "$1" || fail "the second start still runs (a box up?)"
    wait "$1" && code=0 || code=$?
    ((code == 0)) || fail "the second start ended with status $code"
}
# The other visible window titled exactly $1 than $2.
other_window() { windows_titled "$1" | grep -vx "$2" | head -n 1; }
# Checks that window $1 (named $2) lies in the middle of the screen, to a pixel, or to $3 pixels
# where the system draws a frame of its own around it.
centred() {
    client_geometry "$1"
    local off_x=$((2 * X + WIDTH - screen_width)) off_y=$((2 * Y + HEIGHT - screen_height))
    local slack=$((2 * ${3:-0} + 1))
    ((off_x >= -slack && off_x <= slack && off_y >= -slack && off_y <= slack)) ||
        fail "$2 ($WIDTH x $HEIGHT at $X,$Y) is not in the middle of the $screen_width x $screen_height screen"
    echo "   $2: $WIDTH x $HEIGHT at $X,$Y"
}
# Sets TEXT to the hash log's text, as select-all and copy put it on the clipboard.
read_log() {
    xdotool windowfocus "$window"
    click "$window" $((10 + 160)) $((72 + 100))
    xdotool key ctrl+a ctrl+c
    TEXT="$(timeout 5 xclip -o -selection clipboard 2>/dev/null)" || TEXT=""
    TEXT="${TEXT//$'\r'/}"
}
log_is() { read_log && [[ "$TEXT" == "$1" ]]; }

step "the window at 96 dpi"
start_sumstone
sumstone=$STARTED
window=$(wait_sized Sumstone 340 340) || fail "Sumstone showed no 340 x 340 window titled \"Sumstone\""
centred "$window" "the window"
placed="$X,$Y"
import -display "$DISPLAY" -window root "$WORK/96.png"
echo "   corners of the face: $(convert "$WORK/96.png" -crop "340x340+$X+$Y" +repage -format '%[pixel:p{2,2}] %[pixel:p{337,337}]' info:)"

step "\"?\" opens About, a click closes it"
click "$window" $((308 + 3)) 6
about=$(wait_sized About 500 250) || fail "\"?\" showed no 500 x 250 About window"
centred "$about" "the About window"
click "$about" 250 125
no_about() { [[ -z "$(windows_titled About)" ]]; }
wait_until no_about || fail "a click on the About window left it open"

step "a second start without files shows its box; Enter ends it with 0"
start_sumstone
second=$STARTED
box_shown() { [[ -n "$(other_window Sumstone "$window")" ]]; }
wait_until box_shown || fail "the second start showed no box"
box=$(other_window Sumstone "$window")
# Wine draws the box's caption and border itself, around the client area that X shows.
centred "$box" "the box (its client area)" 30
xdotool windowfocus "$box"
xdotool key Return
ended_with_0 "$second"
running "$sumstone" || fail "the first Sumstone ended"

step "a second start with a file hands it over and ends with 0, showing nothing"
mkdir "$WORK/files"
head -c 100000 /dev/urandom >"$WORK/files/handed over.bin"
path="$(winepath -w "$WORK/files/handed over.bin")"
start_sumstone "$path"
ended_with_0 "$STARTED"
expected="$(printf 'Checked the file: %s\nMD5 hash: %s\n------------------------------' "$path" \
    "$(md5sum "$WORK/files/handed over.bin" | cut -d' ' -f1 | tr a-f A-F)")"
wait_until log_is "$expected" || fail "the log holds \"$TEXT\", not \"$expected\""
echo "   the log: $(head -n 1 <<<"$TEXT")"

# Drops the file $1 from the drag source onto the hash window.
drop_file() {
    : >"$WORK/drag.log"
    "$E2E_DRAG_SOURCE" "file://$1" >"$WORK/drag.log" 2>&1 &
    local drag_source=$!
    BACKGROUND+=($drag_source)
    source_ready() { grep -qx ready "$WORK/drag.log"; }
    wait_until source_ready || { cat "$WORK/drag.log" >&2; fail "the drag source did not start"; }
    local source_window
    source_window=$(wait_window "Drag source") || fail "the drag source shows no window"
    client_geometry "$source_window"
    local from_x=$((X + 60)) from_y=$((Y + 60))
    client_geometry "$window"
    local to_x=$((X + 170)) to_y=$((Y + 170)) i
    xdotool mousemove "$from_x" "$from_y" mousedown 1
    sleep 0.3
    for i in 1 2 3 4 5 6 7 8 9 10; do
        xdotool mousemove $((from_x + (to_x - from_x) * i / 10)) $((from_y + (to_y - from_y) * i / 10))
        sleep 0.05
    done
    xdotool mouseup 1
    dropped() { grep -q '^dropped ' "$WORK/drag.log"; }
    wait_until dropped || fail "the drag never ended"
    grep -qx 'dropped copy' "$WORK/drag.log" || fail "the drop ended as $(grep '^dropped ' "$WORK/drag.log")"
    kill "$drag_source"
    wait "$drag_source" 2>/dev/null || true
}

step "a drop from an X program"
head -c 5000 /dev/urandom >"$WORK/files/dropped.bin"
drop_file "$WORK/files/dropped.bin"
path="$(winepath -w "$WORK/files/dropped.bin")"
expected+=$'\n'"$(printf 'Checked the file: %s\nMD5 hash: %s\n------------------------------' "$path" \
    "$(md5sum "$WORK/files/dropped.bin" | cut -d' ' -f1 | tr a-f A-F)")"
wait_until log_is "$expected" || fail "the log holds \"$TEXT\", not \"$expected\""
echo "   the log: $(sed -n 4p <<<"$TEXT")"

# Copies the text of the field at $2, $3 of window $1 into TEXT.
copy_field() {
    xdotool windowfocus "$1"
    click "$1" "$2" "$3"
    xdotool key ctrl+a ctrl+c
    TEXT="$(timeout 5 xclip -o -selection clipboard 2>/dev/null)" || TEXT=""
}
has_digest() { copy_field "$window" $((50 + 120)) $((32 + 10)) && [[ "$TEXT" == "$1" ]]; }
# Clicks the button of the hash window at $1 and waits for its dialog titled $2.
open_dialog() {
    click "$window" $(($1 + 30)) $((311 + 7))
    dialog=$(wait_window "$2") || fail "the button showed no \"$2\" dialog"
}
dialog_closed() { [[ -z "$(windows_titled "$1")" ]]; }
type_and_enter() {
    xdotool windowfocus "$1"
    xdotool type --delay 15 "$2"
    xdotool key Return
}

step "Open File, a Windows path typed into the real dialog"
mkdir "$WORK/files/sub"
printf 'message digest' >"$WORK/files/sub/opened.txt"
open_dialog 34 Open
# Typed with forward slashes, which the dialog takes as well: the log shows the system's form.
path="$(winepath -w "$WORK/files/sub/opened.txt")"
type_and_enter "$dialog" "${path//\\//}"
wait_until dialog_closed Open || fail "the open dialog stayed open"
wait_until has_digest F96B697D7CB7938D525A2F31AAF161D0 || fail "the digest field shows \"$TEXT\""
echo "   the digest field: $TEXT"
expected+=$'\n'"$(printf 'Checked the file: %s\nMD5 hash: %s\n------------------------------' "$path" \
    F96B697D7CB7938D525A2F31AAF161D0)"
wait_until log_is "$expected" || fail "the log holds \"$TEXT\", not \"$expected\""
echo "   the log: $(sed -n 7p <<<"$TEXT")"

step "Save Log, a Windows path typed into the real dialog"
# The log is written under the name given with ".txt" after it.
saved="$(winepath -w "$WORK/files")\\saved log"
open_dialog 104 "Save As"
type_and_enter "$dialog" "$saved"
wait_until dialog_closed "Save As" || fail "the save dialog stayed open"
written() { [[ -s "$WORK/files/saved log.txt" ]]; }
wait_until written || fail "Save Log wrote no \"$saved.txt\""
# The log is read through the clipboard, which a busy machine may hand over late or empty: it is
# read again until it holds the log.
saved_is_log() {
    read_log && [[ -n "$TEXT" ]] &&
        [[ "$(cat "$WORK/files/saved log.txt")" == "$(sed 's/$/\r/' <<<"$TEXT" | head -c -1)"* ]]
}
wait_until saved_is_log || fail "the saved log is not the log's text with CR LF line ends"
echo "   $(wc -l <"$WORK/files/saved log.txt") lines saved, CR LF"

step "Save Log, the MD5 checksum list chosen by the keys"
open_dialog 104 "Save As"
# Tab from the name field to the list of types, Down to the MD5 list, back with Shift+Tab.
xdotool windowfocus "$dialog"
xdotool key Tab
xdotool key Down
xdotool key shift+Tab
xdotool key ctrl+a
type_and_enter "$dialog" "$(winepath -w "$WORK/files")\\sums"
wait_until dialog_closed "Save As" || fail "the save dialog stayed open"
md5_of() { md5sum "$WORK/files/$1" | cut -d' ' -f1; }
listed="$(printf '%s  %s\n' "$(md5_of "handed over.bin")" "handed over.bin" \
    "$(md5_of dropped.bin)" dropped.bin "$(md5_of sub/opened.txt)" 'sub\opened.txt')"
list_written() { [[ "$(cat "$WORK/files/sums.md5" 2>/dev/null)" == "$listed" ]]; }
wait_until list_written || fail "sums.md5 holds:$(echo; cat -A "$WORK/files/sums.md5" 2>&1)"
echo "   sums.md5: $(tr '\n' '|' <"$WORK/files/sums.md5")"

# Waits for a box of Sumstone beside its window whose text, as Ctrl+C in the box copies it,
# holds $1, and dismisses it with Enter. Sets BOX_TEXT to the text last copied.
box_says() {
    local box=""
    BOX_TEXT=""
    copied() {
        box=$(other_window Sumstone "$window")
        [[ -n "$box" ]] || return 1
        xdotool windowfocus "$box" key ctrl+c 2>/dev/null
        BOX_TEXT="$(timeout 5 xclip -o -selection clipboard 2>/dev/null | tr -d '\r')" || BOX_TEXT=""
        [[ "$BOX_TEXT" == *"$1"* ]]
    }
    wait_until copied "$1" || fail "no box said \"$1\" (the last one copied: \"$BOX_TEXT\")"
    xdotool windowfocus --sync "$box" key Return
    dismissed() { ! windows_titled Sumstone | grep -qx "$box"; }
    wait_until dismissed || fail "the box stayed up"
}

# The texts of the tooltips that Sumstone has up, one a line, as UI Automation reads them.
tooltips() { WINEPATH="$TESTS_WINEPATH" wine "$helper" tooltips Sumstone 2>/dev/null | tr -d '\r'; }
# Sets HOVER to the tooltips up, and is true when they are $1.
hover_is() {
    HOVER="$(tooltips)"
    [[ "$HOVER" == "$1" ]]
}
no_tooltip() { [[ -z "$(tooltips)" ]]; }

step "a second start hands a checksum list over, which names a changed file as it is listed"
printf 'changed' >"$WORK/files/sub/opened.txt"
# The mouse rests on the log, where no hover shows that a box could be taken for.
xdotool mousemove --window "$window" 170 200
start_sumstone --check "$(winepath -w "$WORK/files/sums.md5")"
ended_with_0 "$STARTED"
summary='2 of 3 files match sums.md5; 1 does not match: sub\opened.txt'
box_says "$summary"
echo "   the box: $(grep -F "$summary" <<<"$BOX_TEXT")"
for name in "handed over.bin" dropped.bin sub/opened.txt; do
    expected+=$'\n'"$(printf 'Checked the file: %s\nMD5 hash: %s\n------------------------------' \
        "$(winepath -w "$WORK/files/$name")" "$(md5_of "$name" | tr a-f A-F)")"
done
wait_until log_is "$expected" || fail "the log holds \"$TEXT\", not \"$expected\""
echo "   the log: $(sed -n 10p <<<"$TEXT") ... $(sed -n 16p <<<"$TEXT")"
# The mouse comes to rest on the digest field: the hover shows once it has rested a moment.
xdotool mousemove --window "$window" 100 42 sleep 0.1 mousemove --window "$window" 102 43
wait_until hover_is "$summary" || fail "the digest field's hover says \"$HOVER\", not \"$summary\""
echo "   the digest field's hover: $HOVER"
xdotool mousemove --window "$window" 170 200
wait_until no_tooltip || fail "the hover stayed up"

step "a file held open for writing by another program"
printf 'held' >"$WORK/files/held.txt"
mkfifo "$WORK/hold.in"
WINEPATH="$TESTS_WINEPATH" wine "$helper" hold-write "$(winepath -w "$WORK/files/held.txt")" \
    <"$WORK/hold.in" >"$WORK/hold.out" 2>&1 &
exec 5>"$WORK/hold.in"
holding() { grep -q holding "$WORK/hold.out"; }
wait_until holding || { cat "$WORK/hold.out" >&2; fail "the helper does not hold the file"; }
open_dialog 34 Open
type_and_enter "$dialog" "$(winepath -w "$WORK/files/held.txt")"
box_says "Error #103 - Make sure you are not choosing a folder."
echo "   Open File: Error #103 - Make sure you are not choosing a folder."
drop_file "$WORK/files/held.txt"
box_says "Error #103 - Make sure you are not choosing a folder."
box_says "Error #104 - Could not get hash information."
echo "   a drop: Error #103 - Make sure you are not choosing a folder., then Error #104 - Could not get hash information."
exec 5>&-

step "the window at 192 dpi"
{ wineserver -k; wait "$sumstone"; } 2>/dev/null || true
wineserver -w
wine reg add 'HKCU\Control Panel\Desktop' /v LogPixels /t REG_DWORD /d 192 /f >/dev/null 2>&1
wineserver -w
start_sumstone
window=$(wait_sized Sumstone 680 680) || fail "at 192 dpi Sumstone showed no 680 x 680 window"
centred "$window" "the window at 192 dpi"
echo "PASS"
