#!/usr/bin/env bash
# The updater's window stays the user's while a run fetches a large listed file slowly: under a
# real window manager it logs what the run did so far, it is dragged by its title bar, and its
# close box ends it at once. Closing it stops the fetch: the installed file keeps its old bytes,
# nothing half-written is left beside it, and a new Sumstone runs in place of the one the run
# asked to quit.
source "$(dirname "$0")/session.sh"

start_session 1024x768
start_window_manager

step "an update server that sends the second listed file slowly"
served="$WORK/served/Sumstone/update"
mkdir -p "$served"
release="0.9-slow"
printf 'Sumstone\r\nMD5 hash check\r\n%s\r\n' "$release" >"$served/versioninfo.ini"
printf 'ReleaseNotes.txt\r\nSlow.bin\r\n' >"$served/update$release.upd"
echo "The release's notes" >"$served/ReleaseNotes.txt"
cat >"$WORK/slow-server.py" <<'EOF'
# Serves the folder given below /, but Slow.bin: ten megabytes, sent 4 KiB every half second
# (above any floor rate, yet hours long), so that the run is in the middle of it for as long as
# the check needs. Prints "serving <port>" once it listens.
import functools, http.server, sys, time

class Handler(http.server.SimpleHTTPRequestHandler):
    def do_GET(self):
        if not self.path.endswith("/Slow.bin"):
            return super().do_GET()
        self.send_response(200)
        self.send_header("Content-Length", str(10 * 1024 * 1024))
        self.end_headers()
        try:
            while True:
                self.wfile.write(b"N" * 4096)
                self.wfile.flush()
                time.sleep(0.5)
        except OSError:
            pass

server = http.server.ThreadingHTTPServer(
    ("127.0.0.1", 0), functools.partial(Handler, directory=sys.argv[1]))
print("serving", server.server_address[1], flush=True)
server.serve_forever()
EOF
start_program python3 -u "$WORK/slow-server.py" "$WORK/served"
wait_for_server
printf 'UpdateHost=127.0.0.1:%s\r\n' "$PORT" >"$M/Update/updater.ini"
echo "old notes" >"$M/ReleaseNotes.txt"
echo "old slow file" >"$M/Slow.bin"
before="$(ls -A "$M" | sort)"

open_updater
old=$SUMSTONE updater=$UPDATER window=$UPDATER_WINDOW

step "Check for updates, until Slow.bin is on its way"
click "$window" $((16 + 92)) $((8 + 12))
fetching() { grep -q '"GET /Sumstone/update/Slow.bin ' "$WORK/programs.log"; }
wait_until fetching || fail "the run never asked for Slow.bin"
wait_until ended "$old" || fail "the running Sumstone did not quit"

step "the window shows the run so far"
log="Closing Sumstone...
Sumstone Closed...
Checking for updates...
Updated ReleaseNotes.txt"
log_so_far() { copy_field "$window" $((8 + 100)) $((50 + 38)) && [[ "$TEXT" == "$log" ]]; }
wait_until log_so_far || fail "the updater's log reads:$(echo; echo "$TEXT")"

step "a drag on the title bar moves the window by the pointer's travel"
client_geometry "$window"
start="$X,$Y"
read -r _ _ top _ < <(xprop -id "$window" _NET_FRAME_EXTENTS | sed -n 's/^.*= *//p' | tr -d ,)
drag 1 "" $((X + 60)) $((Y - top / 2)) 12 7
moved() {
    client_geometry "$window" && [[ "$X,$Y" == "$((${start%,*} + 120)),$((${start#*,} + 70))" ]]
}
wait_until moved || fail "the window went from $start to $X,$Y, not by the pointer's 120,70"
fetching_still() { running "$updater" && [[ "$(cat "$M/Slow.bin")" == "old slow file" ]]; }
fetching_still || fail "the run was no longer fetching Slow.bin when the window moved"

step "the close box ends the updater, and the fetch with it"
click_close_box "$window"
wait_until ended "$updater" || fail "the close box did not end the updater"
[[ "$(cat "$M/Slow.bin")" == "old slow file" ]] || fail "Slow.bin was replaced"
[[ "$(ls -A "$M" | sort)" == "$before" ]] ||
    fail "the installation holds:$(echo; ls -A "$M")"
[[ "$(cat "$M/ReleaseNotes.txt")" == "The release's notes" ]] ||
    fail "ReleaseNotes.txt, fetched before the close, was not kept"
find_new() { program_with_window "$M/Sumstone" "Sumstone" "$old"; }
new_started() { [[ -n "$(find_new)" ]]; }
wait_until new_started || fail "no new Sumstone was started after the close"
step "passed"
