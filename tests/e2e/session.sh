# The private X session of an end-to-end check, sourced by each check: its own Xvfb on a free
# display, its own XDG_RUNTIME_DIR and HOME, its own copy of the installed tree, helpers that find
# and drive windows with xdotool, and a clean-up that ends every process the check started, on
# every way out. Every wait polls against a deadline.
#
# Environment: E2E_TREE names the installed tree that e2e_install prepared.

set -euo pipefail

: "${E2E_TREE:?E2E_TREE must name the installed tree that e2e_install prepares}"
for tool in Xvfb xdotool xclip import; do
    if ! command -v "$tool" >/dev/null; then
        echo "FAIL: $tool is missing (scripts/setup installs it)" >&2
        exit 1
    fi
done

CHECK="$(basename "$0" .sh)"
WORK="$(mktemp -d "${TMPDIR:-/tmp}/sumstone-e2e-$CHECK.XXXXXX")"
M="$WORK/Sumstone"    # the check's installation: M, with the updater in M/Update
DEADLINE=20           # seconds that any one awaited thing may take
XVFB_PID=""
DISPLAY=""

fail() {
    echo "FAIL: $*" >&2
    exit 1
}

step() { echo "-- $*"; }

# Every program of the check runs with these variables, and so do the programs that Sumstone and
# its updater start in turn: E2E_SESSION marks them all, even those started detached, so that
# the clean-up finds them by their process ids.
program_environment() {
    echo "E2E_SESSION=$WORK"
    echo "DISPLAY=$DISPLAY"
    echo "XDG_RUNTIME_DIR=$WORK/runtime"
    echo "HOME=$WORK/home"
    echo "QT_QPA_PLATFORM=xcb"
    local variable
    for variable in "${EXTRA_ENVIRONMENT[@]}"; do echo "$variable"; done
}
# Further variables (NAME=value) that a check gives its programs.
EXTRA_ENVIRONMENT=()

# Starts program $1 (further words are its arguments) in the background with the check's
# environment, its output in $WORK/programs.log; sets STARTED to its process id.
start_program() {
    local environment
    mapfile -t environment < <(program_environment)
    env -u WAYLAND_DISPLAY -u XAUTHORITY -u SESSION_MANAGER "${environment[@]}" "$@" \
        >>"$WORK/programs.log" 2>&1 &
    STARTED=$!
}

# The ids of the processes that carry this check's mark (the check's shell carries none).
session_processes() {
    grep -lzxF "E2E_SESSION=$WORK" /proc/[0-9]*/environ 2>/dev/null |
        sed 's|^/proc/||; s|/environ$||' || true
}

# True while process $1 exists and is not a zombie (an ended process that its parent has not
# reaped yet, which may take a while where the parent is the system's first process).
running() {
    grep -q '^State:[[:space:]]*[^Z[:space:]]' "/proc/$1/status" 2>/dev/null
}

# Polls the command given until it succeeds; false after $DEADLINE seconds.
wait_until() {
    local deadline=$((SECONDS + DEADLINE))
    until "$@"; do
        ((SECONDS < deadline)) || return 1
        sleep 0.1
    done
}

ended() { ! running "$1"; }

# Waits until a server that the check started prints "serving <port>" to the programs' output,
# and sets PORT to that port.
wait_for_server() {
    server_port() { sed -n 's/^serving \([0-9]*\)$/\1/p' "$WORK/programs.log" | head -n 1; }
    serving() { [[ -n "$(server_port)" ]]; }
    wait_until serving || fail "the update server did not start"
    PORT=$(server_port)
}

end_session() {
    local status=$?
    trap - EXIT
    set +eu
    if ((status != 0)) && [[ -n "$DISPLAY" ]] && running "$XVFB_PID"; then
        # What the display showed when the check failed, beside the test's other output.
        import -display "$DISPLAY" -window root "$PWD/$CHECK-failure.png" 2>/dev/null &&
            echo "The display at the failure: $PWD/$CHECK-failure.png" >&2
        if [[ -s "$WORK/programs.log" ]]; then
            echo "Output of the programs:" >&2
            sed 's/^/  /' "$WORK/programs.log" >&2
        fi
    fi
    local pids pid
    pids=($(session_processes))
    if ((${#pids[@]})); then
        kill -TERM "${pids[@]}" 2>/dev/null
        for pid in "${pids[@]}"; do
            DEADLINE=3 wait_until ended "$pid" || kill -KILL "$pid" 2>/dev/null
        done
    fi
    if [[ -n "$XVFB_PID" ]]; then
        kill -TERM "$XVFB_PID" 2>/dev/null
        DEADLINE=3 wait_until ended "$XVFB_PID" || kill -KILL "$XVFB_PID" 2>/dev/null
    fi
    wait 2>/dev/null
    rm -rf "$WORK"
    exit "$status"
}
trap end_session EXIT
trap 'exit 130' INT TERM HUP

# Starts Xvfb on the first free display, with a screen of $1 (e.g. 1024x768), and lays out the
# check's folders and its copy of the installed tree.
start_session() {
    mkdir -m 700 "$WORK/runtime" "$WORK/home"
    cp -a "$E2E_TREE/." "$M"
    : >"$WORK/display"
    Xvfb -displayfd 3 -nolisten tcp -noreset -screen 0 "${1}x24" \
        3>"$WORK/display" 2>"$WORK/xvfb.log" &
    XVFB_PID=$!
    # Xvfb writes the display number, then a line break, once it takes connections.
    display_ready() { (($(wc -l <"$WORK/display") > 0)); }
    wait_until display_ready || { cat "$WORK/xvfb.log" >&2; fail "Xvfb did not start"; }
    export DISPLAY=":$(head -n 1 "$WORK/display")"
    step "Xvfb at DISPLAY=$DISPLAY, screen $1"
}

# Starts openbox, a light window manager, on the session's display and waits until it manages
# windows.
start_window_manager() {
    command -v openbox >/dev/null || fail "openbox is missing (scripts/setup installs it)"
    start_program openbox --sm-disable
    managing() { xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id'; }
    wait_until managing || fail "openbox did not start"
    step "openbox manages the display"
}

# The ids of the visible windows of process $1 whose whole title matches the extended regular
# expression $2 ('.*' for any), one a line.
windows_of() {
    local id
    for id in $(xdotool search --onlyvisible --name "$2" 2>/dev/null); do
        if [[ "$(xdotool getwindowpid "$id" 2>/dev/null)" == "$1" ]]; then echo "$id"; fi
    done
}

# Waits for a visible window of process $1 with a title matching $2 and prints its id.
wait_window() {
    local found=""
    one_window() { found="$(windows_of "$1" "$2" | head -n 1)"; [[ -n "$found" ]]; }
    wait_until one_window "$1" "$2" || return 1
    echo "$found"
}

# The window manager's state of window $1: Normal or Iconic.
wm_state() { xprop -id "$1" WM_STATE | sed -n 's/^.*window state: *//p'; }
# Waits until window $1 is in the window manager's state $2; false after $DEADLINE seconds.
wait_state() {
    in_state() { [[ "$(wm_state "$1")" == "$2" ]]; }
    wait_until in_state "$1" "$2"
}

# Sets X, Y, WIDTH and HEIGHT to the place and size of window $1.
geometry_of() {
    eval "$(xdotool getwindowgeometry --shell "$1" | grep -E '^(X|Y|WIDTH|HEIGHT)=')"
}

# The place and size of window $1 as the X server has it (xdotool adds the frame on top).
client_geometry() {
    eval "$(xwininfo -id "$1" | sed -n \
        -e 's/^ *Absolute upper-left X: *\([-0-9]*\)$/X=\1/p' \
        -e 's/^ *Absolute upper-left Y: *\([-0-9]*\)$/Y=\1/p' \
        -e 's/^ *Width: *\([0-9]*\)$/WIDTH=\1/p' \
        -e 's/^ *Height: *\([0-9]*\)$/HEIGHT=\1/p')"
}
# Drags with button $1 (modifier keys $2, "" for none) from $3, $4 on the screen by 10 steps of
# $5, $6, slowly enough for the window manager to follow each step. The press comes right after
# the pointer arrives, as a quick user's does; the travel starts a moment after the press, as a
# hand's does, so that a program slowed by a loaded machine has handed the move to the window
# manager before the first step (a step before that is not the move's).
drag() {
    local button=$1 keys=$2 i
    if [[ -n "$keys" ]]; then
        xdotool mousemove "$3" "$4" keydown "$keys" mousedown "$button"
    else
        xdotool mousemove "$3" "$4" mousedown "$button"
    fi
    sleep 0.3
    for i in 1 2 3 4 5 6 7 8 9 10; do
        xdotool mousemove_relative -- "$5" "$6"
        sleep 0.05
    done
    xdotool mouseup "$button"
    [[ -z "$keys" ]] || xdotool keyup "$keys"
}

# Clicks the close box of window $1, the last box at the right end of the title bar that the
# window manager draws.
click_close_box() {
    local left right top
    client_geometry "$1"
    read -r left right top _ < <(xprop -id "$1" _NET_FRAME_EXTENTS | sed -n 's/^.*= *//p' | tr -d ,)
    xdotool mousemove $((X + WIDTH + right - top / 2)) $((Y - top / 2)) click 1
}

# Clicks the left button at $2, $3 inside window $1.
click() {
    xdotool mousemove --window "$1" "$2" "$3" click 1
}

# Gives window $1 the keyboard, types the text $2 and presses Enter.
type_and_enter() {
    xdotool windowfocus "$1"
    xdotool type --delay 15 "$2"
    xdotool key Return
}

# Sets TEXT to the whole text of the field at $2, $3 in window $1, as select-all and copy put it
# on the clipboard.
copy_field() {
    click "$1" "$2" "$3"
    xdotool key ctrl+a ctrl+c
    TEXT="$(timeout 5 xclip -o -selection clipboard 2>/dev/null)" || TEXT=""
}

# The process id of the program at path $1 that shows a visible window titled exactly $2 and is
# none of the further ids given; prints it, or nothing.
program_with_window() {
    local path="$1" title="$2" id pid
    shift 2
    for id in $(xdotool search --onlyvisible --name "^$title\$" 2>/dev/null); do
        pid="$(xdotool getwindowpid "$id" 2>/dev/null)" || continue
        [[ " $* " == *" $pid "* ]] && continue
        if [[ "$(readlink -f "/proc/$pid/exe" 2>/dev/null)" == "$(readlink -f "$path")" ]]; then
            echo "$pid"
            return
        fi
    done
}

# Starts the tree's Sumstone and clicks its Update button. Sets SUMSTONE and SUMSTONE_WINDOW to
# Sumstone's process and window, UPDATER and UPDATER_WINDOW to those of the updater it started.
open_updater() {
    start_program "$M/Sumstone"
    SUMSTONE=$STARTED
    SUMSTONE_WINDOW=$(wait_window "$SUMSTONE" '^Sumstone$') || fail "Sumstone showed no window"
    click_update "$SUMSTONE_WINDOW"
}

# Clicks the Update button of Sumstone's window $1. Sets UPDATER and UPDATER_WINDOW to the
# process and window of the updater it started.
click_update() {
    step "Update starts Sumstone Updater"
    click "$1" $((174 + 30)) $((311 + 7))
    find_updater() { program_with_window "$M/Update/Sumstone Updater" "Sumstone Updater"; }
    updater_started() { [[ -n "$(find_updater)" ]]; }
    wait_until updater_started || fail "Update started no Sumstone Updater from $M/Update"
    UPDATER=$(find_updater)
    UPDATER_WINDOW=$(windows_of "$UPDATER" '^Sumstone Updater$' | head -n 1)
}

# Waits for a box of the updater $1 beside its window $2 and sets BOX to it; fails when none
# comes up.
wait_box() {
    box_of() { windows_of "$1" '^Sumstone Updater$' | grep -vx "$2" | head -n 1; }
    box_shown() { [[ -n "$(box_of "$1" "$2")" ]]; }
    wait_until box_shown "$1" "$2" || fail "no box came up"
    BOX=$(box_of "$1" "$2")
}
