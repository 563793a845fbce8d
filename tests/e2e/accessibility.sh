#!/usr/bin/env bash
# Both programs as a screen reader meets them, through AT-SPI on the check's own session bus and
# accessibility bus: the hash window a frame named "Sumstone" whose every clickable control is a
# named push button with a press action and whose fields are named after and labelled by their
# labels; the About window a dialog that tells its picture's words; the updater's fields named by
# their labels; no node with an action unnamed. Every button is pressed through its action and
# does what its click does, and a verdict's description change is heard on the bus.
source "$(dirname "$0")/session.sh"

for tool in dbus-daemon /usr/libexec/at-spi-bus-launcher; do
    command -v "$tool" >/dev/null || fail "$tool is missing (scripts/setup installs at-spi2-core)"
done
atspi() { /usr/bin/python3 "$(dirname "$0")/atspi.py" "$@"; }
atspi_ready() { /usr/bin/python3 -c 'import gi; gi.require_version("Atspi", "2.0")' 2>/dev/null; }
atspi_ready || fail "Python's AT-SPI binding is missing (scripts/setup installs gir1.2-atspi-2.0)"

start_session 1024x768
# Openbox, so that minimising has a window manager to iconify the window.
start_window_manager

step "a session bus of the check's own, which starts the accessibility bus when asked"
start_program dbus-daemon --session --nofork --address="unix:path=$WORK/runtime/bus"
bus_up() { [[ -S "$WORK/runtime/bus" ]]; }
wait_until bus_up || fail "the session bus did not start"
export DBUS_SESSION_BUS_ADDRESS="unix:path=$WORK/runtime/bus" XDG_RUNTIME_DIR="$WORK/runtime"
# Qt's bridge otherwise waits for a desktop's word that a screen reader runs.
EXTRA_ENVIRONMENT=("DBUS_SESSION_BUS_ADDRESS=$DBUS_SESSION_BUS_ADDRESS"
    "QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1")

# Keeps a screenshot of window $1 as $PWD/accessibility-$2.png and prints the shape that the
# digest field shows at its right end in it, on a screen scaled by $3: "check", "cross", "none"
# or "unclear", from the darkness of the points that each shape's strokes pass or miss.
field_shape() {
    local shot="$PWD/accessibility-$2.png" scale=$3
    client_geometry "$1"
    import -display "$DISPLAY" -window root -crop "${WIDTH}x${HEIGHT}+$X+$Y" +repage "$shot"
    # The shape's square in the window: 11 x 11 pixels, 4 from the field's right end (240 wide
    # at 50, 32), in the middle of its 21 rows.
    dark() {
        local x y level
        x=$(awk -v s="$scale" -v f="$1" 'BEGIN { printf "%d", (50 + 225 + f * 11) * s }')
        y=$(awk -v s="$scale" -v f="$2" 'BEGIN { printf "%d", (32 + 5 + f * 11) * s }')
        level=$(convert "$shot" -crop "1x1+$x+$y" -colorspace Gray -format '%[fx:int(255*p{0,0})]' info:)
        ((level < 96))
    }
    if dark 0.38 0.85 && dark 0.92 0.18 && ! dark 0.15 0.15 && ! dark 0.85 0.85; then
        echo check
    elif dark 0.15 0.15 && dark 0.85 0.85 && dark 0.85 0.15 && dark 0.5 0.5; then
        echo cross
    elif ! dark 0.38 0.85 && ! dark 0.5 0.5 && ! dark 0.15 0.15; then
        echo none
    else
        echo unclear
    fi
}

start_program "$M/Sumstone"
sumstone=$STARTED
window=$(wait_window "$sumstone" '^Sumstone$') || fail "Sumstone showed no window"

step "the hash window's tree"
atspi tree Sumstone
atspi check Sumstone '
frame|Sumstone||
push button|Minimise|Press|
push button|Close|Press|
push button|About Sumstone|Press|
push button|Open File|Press|
push button|Save Log|Press|
push button|Update|Press|
push button|Clear Log|Press|
label|MD5 Hash:||
label|MD5 Hash log:||
text|MD5 Hash:||MD5 Hash:
text|MD5 Hash log:||MD5 Hash log:'

step "\"About Sumstone\" pressed shows the About window, which tells its picture's words"
atspi press Sumstone "push button" "About Sumstone"
about=$(wait_window "$sumstone" '^About$') || fail "the press showed no About window"
atspi tree Sumstone | sed -n '/dialog "About Sumstone"/,$p'
description="$(atspi describe Sumstone dialog "About Sumstone")"
[[ "$description" == "Version 0.8.1.1"$'\n'"Open File, or drop files on the window"* ]] ||
    fail "the About window is described as \"$description\""
atspi press Sumstone dialog "About Sumstone" "push button" Close
no_about() { [[ -z "$(windows_of "$sumstone" '^About$')" ]]; }
wait_until no_about || fail "the About window's Close left it open"
atspi gone Sumstone dialog "About Sumstone"

step "Open File and Save Log pressed show their dialogs"
for dialog_title in Open "Save As"; do
    if [[ $dialog_title == Open ]]; then button="Open File"; else button="Save Log"; fi
    atspi press Sumstone "push button" "$button"
    dialog=$(wait_window "$sumstone" "^$dialog_title\$") || fail "$button showed no dialog"
    xdotool windowfocus --sync "$dialog" key Escape
    dialog_gone() { [[ -z "$(windows_of "$sumstone" "^$dialog_title\$")" ]]; }
    wait_until dialog_gone || fail "Escape left the $dialog_title dialog open"
done

step "Clear Log pressed empties the log and keeps the digest field"
atspi set-text Sumstone "typed digest" text "MD5 Hash:"
atspi set-text Sumstone "typed log" text "MD5 Hash log:"
[[ "$(atspi text Sumstone text "MD5 Hash log:")" == "typed log" ]] || fail "the log took no text"
atspi press Sumstone "push button" "Clear Log"
log_empty() { [[ -z "$(atspi text Sumstone text "MD5 Hash log:")" ]]; }
wait_until log_empty || fail "Clear Log left \"$(atspi text Sumstone text "MD5 Hash log:")\""
[[ "$(atspi text Sumstone text "MD5 Hash:")" == "typed digest" ]] || fail "Clear Log changed the field"

step "a verdict's description is heard as it changes"
mkdir "$WORK/files"
printf 'abc' >"$WORK/files/abc"
printf '900150983cd24fb0d6963f7d28e17f72' >"$WORK/files/expected"
atspi set-text Sumstone "" text "MD5 Hash:"
start_program xclip -selection clipboard -i "$WORK/files/expected"
atspi await-description Sumstone "MD5 Hash:" "Matches the expected MD5 hash" "$WORK/listening" \
    >"$WORK/heard" &
listener=$!
listening() { [[ -s "$WORK/listening" ]]; }
wait_until listening || fail "the listener did not start"
start_program "$M/Sumstone" "$WORK/files/abc"
wait "$listener" || fail "no verdict was heard"
step "heard: $(cat "$WORK/heard")"
[[ "$(atspi text Sumstone text "MD5 Hash:")" == 900150983CD24FB0D6963F7D28E17F72 ]] ||
    fail "the field shows \"$(atspi text Sumstone text "MD5 Hash:")\""
shape=$(field_shape "$window" check-1x 1)
[[ "$shape" == check ]] || fail "the matching digest's field shows $shape at its end, not a check"

step "Minimise pressed iconifies the window"
atspi press Sumstone "push button" Minimise
wait_state "$window" Iconic || fail "the window is $(wm_state "$window") after Minimise"
xdotool windowactivate "$window"
wait_state "$window" Normal || fail "the window is $(wm_state "$window") after it was restored"

step "Update pressed starts the updater"
atspi press Sumstone "push button" Update
find_updater() { program_with_window "$M/Update/Sumstone Updater" "Sumstone Updater"; }
updater_started() { [[ -n "$(find_updater)" ]]; }
wait_until updater_started || fail "Update started no Sumstone Updater"
updater=$(find_updater)
updater_window=$(windows_of "$updater" '^Sumstone Updater$' | head -n 1)

step "the updater's tree"
atspi tree "Sumstone Updater"
atspi check "Sumstone Updater" '
frame|Sumstone Updater||
push button|Check for updates|Press|
label|Log:||
label|Following files will be updated:||
text|Log:||Log:
text|Following files will be updated:||Following files will be updated:'

step "Check for updates pressed runs the update, which stops at the box for the missing host"
atspi press "Sumstone Updater" "push button" "Check for updates"
wait_box "$updater" "$updater_window"
xdotool windowfocus --sync "$BOX" key Return
box_gone() { ! box_shown "$updater" "$updater_window"; }
wait_until box_gone || fail "Enter did not close the box"

step "Close pressed ends Sumstone"
atspi press Sumstone frame Sumstone "push button" Close
wait_until ended "$sumstone" || fail "Close left Sumstone running"

step "on a screen scaled by 2, a mismatch shows its cross"
printf 'abd' >"$WORK/files/abd"
EXTRA_ENVIRONMENT+=("QT_SCALE_FACTOR=2")
start_program "$M/Sumstone" "$WORK/files/abd"
sumstone=$STARTED
window=$(wait_window "$sumstone" '^Sumstone$') || fail "Sumstone showed no window"
field_crossed() { [[ "$(field_shape "$window" cross-2x 2)" == cross ]]; }
wait_until field_crossed || fail "the field shows $(field_shape "$window" cross-2x 2), not a cross"
step "passed"
