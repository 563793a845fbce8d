#!/usr/bin/env bash
# "?" opens the About window, 500 x 250 at the centre of the screen, and a click on its picture
# closes it; it opens again on the next "?".
source "$(dirname "$0")/session.sh"

start_session 1024x768
read -r screen_width screen_height < <(xdotool getdisplaygeometry)
start_program "$M/Sumstone"
sumstone=$STARTED
window=$(wait_window "$sumstone" '^Sumstone$') || fail "Sumstone showed no window"
no_about() { [[ -z "$(windows_of "$sumstone" '^About$')" ]]; }

for round in first second; do
    step "$round click on \"?\""
    click "$window" $((308 + 3)) 6
    about=$(wait_window "$sumstone" '^About$') || fail "\"?\" showed no About window"
    geometry_of "$about"
    [[ "$WIDTH x $HEIGHT" == "500 x 250" ]] || fail "the About window is $WIDTH x $HEIGHT"
    expected="$(((screen_width - 500) / 2)),$(((screen_height - 250) / 2))"
    [[ "$X,$Y" == "$expected" ]] || fail "the About window is at $X,$Y, not at the centre $expected"

    click "$about" 250 125
    wait_until no_about || fail "a click on the About window left it open"
done
running "$sumstone" || fail "Sumstone ended"
step "passed"
