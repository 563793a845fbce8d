# The private session of an end-to-end check of the Windows build under Wine, sourced by each
# check: a work folder, its own Wine prefix (a fresh one where $1 of start_session says so, else
# a copy-free use of the prefix the tests share), its own Xvfb on a free display, helpers that
# find and drive windows with xdotool, and a clean-up that ends the prefix's programs and the
# display on every way out. Every wait polls against a deadline.

set -euo pipefail

CHECK="$(basename "$0" .sh)"
WORK="$(mktemp -d "${TMPDIR:-/tmp}/sumstone-wine-$CHECK.XXXXXX")"
DEADLINE=60   # seconds that any one awaited thing may take: Wine starts slowly
XVFB_PID=""
BACKGROUND=()  # Linux programs that a check starts (a server, a drag source), ended at the end
export WINEDEBUG=-all
# No .NET or HTML engine to install, and no menu entries written into the Linux user's folders.
export WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
export HOME="$WORK/home"
# The programs find their DLLs beside them, as on a user's machine, and draw on the display; the
# test helpers of the build, which have none beside them, find them on the tests' path.
TESTS_WINEPATH="${WINEPATH:-}"
unset WINEPATH QT_QPA_PLATFORM
mkdir -p "$HOME"

fail() {
    echo "FAIL: $*" >&2
    exit 1
}

step() { echo "-- $*"; }

wait_until() {
    local deadline=$((SECONDS + DEADLINE))
    until "$@"; do
        ((SECONDS < deadline)) || return 1
        sleep 0.2
    done
}

end_session() {
    local status=$?
    trap - EXIT
    set +eu
    if ((status != 0)) && [[ -n "${DISPLAY:-}" ]]; then
        import -display "$DISPLAY" -window root "$PWD/$CHECK-failure.png" 2>/dev/null &&
            echo "The display at the failure: $PWD/$CHECK-failure.png" >&2
    fi
    # Ends every program of this check's prefix, and its server.
    [[ -n "${WINEPREFIX:-}" ]] && wineserver -k 2>/dev/null
    local pid
    for pid in "${BACKGROUND[@]}"; do
        kill "$pid" 2>/dev/null
        wait "$pid" 2>/dev/null
    done
    if [[ -n "$XVFB_PID" ]]; then
        kill -TERM "$XVFB_PID" 2>/dev/null
        wait "$XVFB_PID" 2>/dev/null
    fi
    rm -rf "$WORK"
    exit "$status"
}
trap end_session EXIT
trap 'exit 130' INT TERM HUP

# Starts Xvfb on the first free display with a screen of $1 (e.g. 1024x768) at $2 dots per inch.
start_display() {
    : >"$WORK/display"
    Xvfb -displayfd 3 -nolisten tcp -noreset -screen 0 "${1}x24" -dpi "${2:-96}" \
        3>"$WORK/display" 2>"$WORK/xvfb.log" &
    XVFB_PID=$!
    display_ready() { (($(wc -l <"$WORK/display") > 0)); }
    wait_until display_ready || { cat "$WORK/xvfb.log" >&2; fail "Xvfb did not start"; }
    export DISPLAY=":$(head -n 1 "$WORK/display")"
    step "Xvfb at DISPLAY=$DISPLAY, screen $1"
}

# Makes a fresh Wine prefix in the work folder.
new_prefix() {
    export WINEPREFIX="$WORK/prefix"
    wineboot -i >/dev/null 2>&1
    wineserver -w
    step "a fresh Wine prefix at $WINEPREFIX"
}

# The ids of the visible windows titled exactly $1.
windows_titled() { xdotool search --onlyvisible --name "^$1\$" 2>/dev/null || true; }

# Waits for a visible window titled exactly $1 and prints its id.
wait_window() {
    local found=""
    one_window() { found="$(windows_titled "$1" | head -n 1)"; [[ -n "$found" ]]; }
    wait_until one_window "$1" || return 1
    echo "$found"
}

# Sets X, Y, WIDTH and HEIGHT to the place and size of window $1 as the X server has it.
client_geometry() {
    eval "$(xwininfo -id "$1" | sed -n \
        -e 's/^ *Absolute upper-left X: *\([-0-9]*\)$/X=\1/p' \
        -e 's/^ *Absolute upper-left Y: *\([-0-9]*\)$/Y=\1/p' \
        -e 's/^ *Width: *\([0-9]*\)$/WIDTH=\1/p' \
        -e 's/^ *Height: *\([0-9]*\)$/HEIGHT=\1/p')"
}

# The visible windows titled exactly $1 that are $2 wide and $3 high, one a line.
windows_sized() {
    local id
    for id in $(windows_titled "$1"); do
        client_geometry "$id"
        [[ "$WIDTH x $HEIGHT" == "$2 x $3" ]] && echo "$id"
    done
    return 0
}

# Waits for a visible window titled exactly $1, $2 wide and $3 high, and prints its id.
wait_sized() {
    local found=""
    one_sized() { found="$(windows_sized "$@" | head -n 1)"; [[ -n "$found" ]]; }
    wait_until one_sized "$@" || return 1
    echo "$found"
}

# Clicks the left button at $2, $3 inside window $1.
click() { xdotool mousemove --window "$1" "$2" "$3" click 1; }
