#!/usr/bin/env bash
# Sumstone starts centred on the screen at 340 x 340 under the title "Sumstone"; a second start
# shows its box, centred, ends once Enter dismisses it, and leaves the first where it was.
source "$(dirname "$0")/session.sh"

# An odd screen size: the centre is a whole pixel only when the halves are rounded.
start_session 1111x777
read -r screen_width screen_height < <(xdotool getdisplaygeometry)

step "first start"
start_program "$M/Sumstone"
first=$STARTED
window=$(wait_window "$first" '^Sumstone$') || fail "Sumstone showed no window titled \"Sumstone\""
geometry_of "$window"
[[ "$WIDTH x $HEIGHT" == "340 x 340" ]] || fail "the window is $WIDTH x $HEIGHT, not 340 x 340"
expected="$(((screen_width - 340) / 2)),$(((screen_height - 340) / 2))"
[[ "$X,$Y" == "$expected" ]] || fail "the window is at $X,$Y, not at the centre $expected"
placed="$X,$Y"

step "second start"
start_program "$M/Sumstone"
second=$STARTED
box=$(wait_window "$second" '^Sumstone$') || fail "the second start showed no box"
geometry_of "$box"
[[ "$WIDTH x $HEIGHT" != "340 x 340" ]] || fail "the second start showed a hash window, not its box"
# Twice the distance between the box's centre and the screen's, so that halves stay whole.
off_x=$((2 * X + WIDTH - screen_width)) off_y=$((2 * Y + HEIGHT - screen_height))
((off_x >= -2 && off_x <= 2 && off_y >= -2 && off_y <= 2)) ||
    fail "the box ($WIDTH x $HEIGHT at $X,$Y) is not centred on the screen"
running "$second" || fail "the second start ended before its box was dismissed"

step "Enter dismisses the box"
xdotool windowfocus "$box"
xdotool key Return
wait_until ended "$second" || fail "the second start still runs after Enter"
wait "$second" && code=0 || code=$?
((code == 0)) || fail "the second start ended with status $code"

running "$first" || fail "the first Sumstone ended"
[[ "$(windows_of "$first" '^Sumstone$')" == "$window" ]] ||
    fail "the first Sumstone's window is gone"
geometry_of "$window"
[[ "$X,$Y" == "$placed" ]] || fail "the first Sumstone's window moved from $placed to $X,$Y"
step "passed"
