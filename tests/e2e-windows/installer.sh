# The installer and its uninstaller in a fresh Wine prefix: the installer, run silently, lays the
# install tree under %LOCALAPPDATA%\Programs\Sumstone, adds the Start-menu entry, Explorer's two
# menu entries and the uninstall entry, and nothing else to the user's registry; the installed
# Sumstone starts and shows its window; the uninstaller takes away every file, the entry and
# every value that the installer added, so that the registry is as it was before.
#
# Usage: installer.sh DIST (the folder that `scripts/build --windows --dist` filled)
dist="$(realpath "$1")"
source "$(dirname "$0")/session.sh"
registry="$(dirname "$0")/registry.py"
installer=$(ls "$dist"/Sumstone-*-setup.exe)
start_display 1024x768
new_prefix
# Wine names the prefix's user after the Linux user.
user="$(id -un)"
local_data="$WINEPREFIX/drive_c/users/$user/AppData/Local"
installed="$local_data/Programs/Sumstone"
menu="$(dirname "$local_data")/Roaming/Microsoft/Windows/Start Menu/Programs"
/usr/bin/python3 "$registry" "$WINEPREFIX" >"$WORK/before.reg"

step "the installer, silently"
wine "$installer" /S
wineserver -w
[[ -d "$installed" ]] || fail "nothing was installed at $installed"
(cd "$dist/Sumstone" && find . -type f | sort) >"$WORK/tree.files"
(cd "$installed" && find . -type f | sort) >"$WORK/installed.files"
echo "./Uninstall Sumstone.exe" | sort -m - "$WORK/tree.files" >"$WORK/expected.files"
diff "$WORK/expected.files" "$WORK/installed.files" ||
    fail "the installed files are not the install tree and the uninstaller"
(cd "$dist/Sumstone" && find . -type f -exec sha256sum {} + | sort) >"$WORK/tree.sums"
(cd "$installed" && find . -type f ! -name 'Uninstall Sumstone.exe' -exec sha256sum {} + | sort) \
    >"$WORK/installed.sums"
diff -q "$WORK/tree.sums" "$WORK/installed.sums" >/dev/null || fail "an installed file differs"
[[ -d "$installed/Update/updates" ]] || fail "no Update\\updates folder was installed"
[[ -f "$menu/Sumstone.lnk" ]] || fail "no Start-menu entry at $menu"
grep -qx 'UpdateHost=' <(tr -d '\r' <"$installed/Update/updater.ini") ||
    fail "the installed updater.ini names an update host"
echo "   $(wc -l <"$WORK/installed.files") files, the Start-menu entry Sumstone.lnk"

/usr/bin/python3 "$registry" "$WINEPREFIX" >"$WORK/installed.reg"
comm -13 "$WORK/before.reg" "$WORK/installed.reg" >"$WORK/added.reg"
comm -23 "$WORK/before.reg" "$WORK/installed.reg" >"$WORK/removed.reg"
[[ ! -s "$WORK/removed.reg" ]] || { cat "$WORK/removed.reg" >&2; fail "the installer removed values"; }
sed 's/^/   added: /' "$WORK/added.reg"
program="C:\\users\\$user\\AppData\\Local\\Programs\\Sumstone\\Sumstone.exe"
expect_value() {
    grep -qxF "$1" "$WORK/added.reg" || fail "the installer did not add $1"
}
compute='Software\Classes\*\shell\Sumstone.ComputeMd5'
expect_value "$compute|@|Compute MD5 with Sumstone"
expect_value "$compute\\command|@|\"$program\" \"%1\""
own="^($(printf '%s' "$compute" | sed 's/[\\.*]/\\&/g')"
for ending in md5 sha1 sha256 sha512; do
    check="Software\\Classes\\SystemFileAssociations\\.$ending\\shell\\Sumstone.CheckFiles"
    expect_value "$check|@|Check files with Sumstone"
    expect_value "$check\\command|@|\"$program\" --check \"%1\""
    own+="|$(printf '%s' "$check" | sed 's/[\\.*]/\\&/g')"
done
uninstall='Software\Microsoft\Windows\CurrentVersion\Uninstall\Sumstone'
expect_value "$uninstall|DisplayName|Sumstone"
expect_value "$uninstall|UninstallString|\"C:\\users\\$user\\AppData\\Local\\Programs\\Sumstone\\Uninstall Sumstone.exe\""
own+="|$(printf '%s' "$uninstall" | sed 's/[\\.*]/\\&/g'))(\\\\|\\|)"
others=$(grep -cvE "$own" "$WORK/added.reg" || true)
((others == 0)) || fail "the installer added $others values outside its own keys"

step "the installed Sumstone starts with the DLLs beside it"
WINEDEBUG=-all wine "$installed/Sumstone.exe" >"$WORK/sumstone.log" 2>&1 &
window=$(wait_window Sumstone) || fail "the installed Sumstone showed no window"
client_geometry "$window"
echo "   its window: ${WIDTH}x$HEIGHT at $X,$Y"
wineserver -k
wineserver -w

step "the uninstaller, silently"
wine "$installed/Uninstall Sumstone.exe" /S
wineserver -w
[[ ! -e "$installed" ]] || { find "$installed" >&2; fail "the uninstaller left files behind"; }
[[ ! -e "$local_data/Programs" ]] || fail "the uninstaller left the Programs folder it made"
[[ ! -e "$menu/Sumstone.lnk" ]] || fail "the uninstaller left the Start-menu entry"
/usr/bin/python3 "$registry" "$WINEPREFIX" >"$WORK/after.reg"
diff "$WORK/before.reg" "$WORK/after.reg" || fail "the registry is not as it was before the install"
echo "   no file left, the registry's values as before the install"
echo "PASS"
