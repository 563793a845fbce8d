# Sumstone Updater of the Windows install tree under Wine, in a fresh prefix, against the demo
# release served on 127.0.0.1 and signed by a key of this check's own: Update starts the updater
# by the shell; "Check for updates" asks the running Sumstone to quit (it ends), fetches the
# signed release, replaces its listed file in M, rewrites version.ini and starts Sumstone again by
# the shell, whose window comes back.
#
# Usage: update.sh TREE DEMO-SERVER (the install tree; scripts/demo-update-server)
tree="$(realpath "$1")"
server="$(realpath "$2")"
source "$(dirname "$0")/session.sh"
release="$(dirname "$server")/demo-release/Sumstone/update"
start_display 1024x768
new_prefix
M="$WORK/Sumstone"
cp -a "$tree" "$M"

step "the demo release, signed by this check's key"
key="$("$server" --key-dir "$WORK/key" --print-public-key)"
"$server" --port 0 --key-dir "$WORK/key" >"$WORK/server.log" 2>&1 &
BACKGROUND+=($!)
port_of() { sed -n 's|^.*at http://127\.0\.0\.1:\([0-9]*\)/.*$|\1|p' "$WORK/server.log"; }
serving() { [[ -n "$(port_of)" ]]; }
wait_until serving || { cat "$WORK/server.log" >&2; fail "the demo server did not start"; }
port="$(port_of)"
printf 'UpdateHost=127.0.0.1:%s\r\nPublicKey=%s\r\n' "$port" "$key" >"$M/Update/updater.ini"
echo "   at 127.0.0.1:$port"

# The process ids of the Sumstone.exe programs that run in this check's copy. Those of other
# prefixes (the other checks, the update tests' stand-ins) are passed over, and none at all is
# no failure: under pipefail, either would end the check without a word.
sumstones() { pgrep -f -x "(.*[/\\\\])?Sumstone\.exe" | while read -r pid; do
    if grep -qzxF "WINEPREFIX=$WINEPREFIX" "/proc/$pid/environ" 2>/dev/null; then echo "$pid"; fi
    done || true; }

wine "$M/Sumstone.exe" >>"$WORK/programs.log" 2>&1 &
window=$(wait_sized Sumstone 340 340) || fail "Sumstone showed no window"
first="$(sumstones)"
[[ -n "$first" ]] || fail "no Sumstone.exe process found"

step "Update starts Sumstone Updater"
click "$window" $((174 + 30)) $((311 + 7))
updater=$(wait_sized "Sumstone Updater" 220 460) || fail "Update showed no 220 x 460 updater window"

step "Check for updates"
click "$updater" $((16 + 92)) $((8 + 12))
first_ended() { ! kill -0 "$first" 2>/dev/null && ! [[ " $(sumstones | tr '\n' ' ') " == *" $first "* ]]; }
wait_until first_ended || fail "the running Sumstone did not quit"
echo "   the running Sumstone ($first) quit"
replaced() { cmp -s "$release/ReleaseNotes.txt" "$M/ReleaseNotes.txt"; }
wait_until replaced || fail "ReleaseNotes.txt was not fetched into M"
[[ "$(sed -n 3p "$M/version.ini" | tr -d '\r')" == 0.8.2-demo ]] ||
    fail "version.ini names $(sed -n 3p "$M/version.ini"), not the new release"
echo "   ReleaseNotes.txt fetched into M, version.ini names 0.8.2-demo"
restarted() { [[ -n "$(sumstones | grep -vx "$first")" ]] && [[ -n "$(windows_sized Sumstone 340 340)" ]]; }
wait_until restarted || fail "Sumstone was not started again"
echo "   Sumstone started again ($(sumstones | grep -vx "$first" | head -n 1)), its window shown"
grep -q 'GET /Sumstone/update/update0.8.2-demo.sha256.minisig' "$WORK/server.log" ||
    fail "the updater did not fetch the release's signature"
echo "PASS"
