#!/usr/bin/env bash
# The windows as users meet them under a real, light window manager (openbox): a drag on
# Sumstone's face moves the window by the pointer's travel; the minimise mark iconifies it, and
# restoring it shows it at its place with its digest and log; the updater's frame was asked for
# a title and a close box only, the window manager lets it be neither maximised nor resized, and
# its close box ends the updater.
source "$(dirname "$0")/session.sh"

start_session 1024x768
start_window_manager
command -v wmctrl >/dev/null || fail "wmctrl is missing (scripts/setup installs it)"

mkdir "$WORK/files"
file="$WORK/files/sample"
printf 'message digest' >"$file"
digest="F96B697D7CB7938D525A2F31AAF161D0"

start_program "$M/Sumstone"
sumstone=$STARTED
window=$(wait_window "$sumstone" '^Sumstone$') || fail "Sumstone showed no window"
# The pointer rests in the middle of the screen, where the window appears: the first drag must
# start from where the window is, not from where it was before it was placed.

step "a drag on the face moves the window by the pointer's travel"
client_geometry "$window"
before="$X,$Y"
drag 1 "" $((X + 150)) $((Y + 8)) 12 7
moved() { client_geometry "$window" && [[ "$X,$Y" == "$((${before%,*} + 120)),$((${before#*,} + 70))" ]]; }
wait_until moved || fail "the window went from $before to $X,$Y, not by the pointer's 120,70"
placed="$X,$Y"

step "a file hashed, so that there is a digest and a log to keep"
click "$window" $((34 + 30)) $((311 + 7))
dialog=$(wait_window "$sumstone" '^Open$') || fail "Open File showed no open dialog"
type_and_enter "$dialog" "$file"
has_digest() { copy_field "$window" $((50 + 120)) $((32 + 10)) && [[ "$TEXT" == "$digest" ]]; }
wait_until has_digest || fail "the digest field shows \"$TEXT\", not $digest"
copy_field "$window" 170 150
log="$TEXT"
[[ "$log" == *"MD5 hash: $digest"* ]] || fail "the log holds \"$log\""

step "the minimise mark iconifies the window, and restoring it keeps place, digest and log"
click "$window" $((317 + 5)) $((4 + 5))
iconic() { [[ "$(wm_state "$window")" == Iconic ]]; }
wait_until iconic || fail "the window is $(wm_state "$window") after the minimise mark"
xdotool windowactivate "$window"
normal() { [[ "$(wm_state "$window")" == Normal ]]; }
wait_until normal || fail "the window is $(wm_state "$window") after it was restored"
client_geometry "$window"
[[ "$X,$Y" == "$placed" ]] || fail "the restored window is at $X,$Y, not at $placed"
wait_until has_digest || fail "the restored digest field shows \"$TEXT\", not $digest"
copy_field "$window" 170 150
[[ "$TEXT" == "$log" ]] || fail "the restored log holds \"$TEXT\", not \"$log\""

step "files handed over to the minimised window bring it back, active, and are hashed"
click "$window" $((317 + 5)) $((4 + 5))
wait_until iconic || fail "the window is $(wm_state "$window") after the minimise mark"
second="$WORK/files/second"
printf 'handed over' >"$second"
start_program "$M/Sumstone" "$second"
wait_until ended "$STARTED" || fail "the second start still runs"
wait_until normal || fail "the window is $(wm_state "$window") after files came"
active() { [[ "$(xdotool getactivewindow 2>/dev/null)" == "$window" ]]; }
wait_until active || fail "the window is not active after files came: $(xprop -id "$window" _NET_WM_STATE)"
copy_field "$window" 170 150
[[ "$TEXT" == *"Checked the file: $second"* ]] || fail "the log holds \"$TEXT\""

step "the updater's frame: a title and a close box only, neither maximised nor resized"
start_program "$M/Update/Sumstone Updater"
updater=$STARTED
frame=$(wait_window "$updater" '^Sumstone Updater$') || fail "the updater showed no window"
# What was asked, as Motif hints: functions 0x8 minimise, 0x10 maximise, 0x20 close;
# decorations 0x8 title, 0x20 minimise box, 0x40 maximise box.
read -r _ functions decorations _ < <(xprop -id "$frame" _MOTIF_WM_HINTS |
    sed -n 's/^.*= *//p' | tr -d ,)
((functions & 0x20 && !(functions & 0x18))) ||
    fail "the frame asked for the functions $functions, not close without minimise and maximise"
((decorations & 0x8 && !(decorations & 0x60))) ||
    fail "the frame asked for the decorations $decorations, not a title without the boxes"
# What the window manager allows. Openbox keeps its minimise box whatever a window asks.
allowed="$(xprop -id "$frame" _NET_WM_ALLOWED_ACTIONS)"
[[ "$allowed" == *_NET_WM_ACTION_CLOSE* ]] || fail "closing is not allowed: $allowed"
[[ "$allowed" != *MAXIMIZE* && "$allowed" != *_NET_WM_ACTION_RESIZE* ]] ||
    fail "maximising or resizing is allowed: $allowed"
[[ "$(xprop -id "$frame" _NET_WM_STATE)" != *SKIP_TASKBAR* ]] || fail "no taskbar entry"
xprop -root _NET_CLIENT_LIST | grep -qi "$(printf '0x%x' "$frame")" ||
    fail "the window manager lists no entry for the updater"

client_geometry "$frame"
[[ "$WIDTH x $HEIGHT" == "220 x 460" ]] || fail "the updater is $WIDTH x $HEIGHT, not 220 x 460"
wmctrl -i -r "$frame" -b add,maximized_vert,maximized_horz
drag 3 alt $((X + 100)) $((Y + 200)) 8 8      # the window manager's resize by the pointer
xdotool windowsize "$frame" 400 600          # and the program's own request
sleep 0.5
client_geometry "$frame"
[[ "$WIDTH x $HEIGHT" == "220 x 460" ]] || fail "the updater became $WIDTH x $HEIGHT"
[[ "$(xprop -id "$frame" _NET_WM_STATE)" != *MAXIMIZED* ]] || fail "the updater was maximised"

click_close_box "$frame"
wait_until ended "$updater" || fail "the close box did not end the updater"
running "$sumstone" || fail "Sumstone ended with the updater"
step "passed"
