#!/usr/bin/env bash
# scripts/install in a scratch HOME that already holds a few files of its own: installing puts
# the programs into ~/.local/opt/Sumstone and valid menu entries, metainfo, file-manager actions
# and the file type of checksum lists into ~/.local/share, and no file type opens with Sumstone
# unasked; installing again changes nothing; installing into a second prefix
# points the entries there; --uninstall then leaves HOME exactly as it was, but for what the user
# (here: an update) put into an install folder, which stays, and the settings file of Qt's
# dialogs, which it names.
# Arguments: the build folder, the source folder.
set -euo pipefail
build="$1" source="$2"

fail() {
    echo "FAIL: $*" >&2
    exit 1
}

work="$(mktemp -d "${TMPDIR:-/tmp}/sumstone-user-install.XXXXXX")"
trap 'rm -rf "$work"' EXIT
export HOME="$work/home"
mkdir "$HOME"
unset XDG_DATA_HOME XDG_CACHE_HOME XDG_CONFIG_HOME
export SUMSTONE_BUILD="$build"

# What the user had before: a menu entry of another program, a folder of icons, a dot file.
mkdir -p "$HOME/.local/share/applications" "$HOME/.local/share/icons" "$HOME/.config"
printf '[Desktop Entry]\nType=Application\nName=Other\nExec=other %%F\nMimeType=text/plain;\n' \
    >"$HOME/.local/share/applications/other.desktop"
echo 'export EDITOR=vi' >"$HOME/.profile"

# Every path below HOME with its kind, mode and, for a file, its content; not folder times.
listing() {
    (cd "$HOME" && find . -mindepth 1 -printf '%p %y %m\n' | sort)
    (cd "$HOME" && find . -type f -print0 | sort -z | xargs -0r md5sum)
}

# Prints the value of key $2 in desktop entry $1.
value_of() { sed -n "s/^$2=//p" "$1"; }

# Checks what the user's data folder holds after an install into prefix $1.
check_registered() {
    local prefix="$1" apps="$HOME/.local/share/applications"
    [[ -x "$prefix/Sumstone" && -x "$prefix/Update/Sumstone Updater" ]] ||
        fail "the programs are not installed in $prefix"
    desktop-file-validate "$apps/sumstone.desktop" "$apps/sumstone-updater.desktop" ||
        fail "the installed menu entries are not valid"
    [[ "$(value_of "$apps/sumstone.desktop" Exec)" == "\"$prefix/Sumstone\" %F" ]] ||
        fail "the menu entry runs $(value_of "$apps/sumstone.desktop" Exec)"
    [[ "$(value_of "$apps/sumstone-updater.desktop" Exec)" == "\"$prefix/Update/Sumstone Updater\"" ]] ||
        fail "the updater's menu entry runs $(value_of "$apps/sumstone-updater.desktop" Exec)"
    appstreamcli validate --no-net \
        "$HOME/.local/share/metainfo/com.orrinwick.Sumstone.metainfo.xml" >/dev/null ||
        fail "the installed metainfo does not validate"
    local menu action
    for menu in "sumstone-compute-md5.desktop|" "sumstone-check-files.desktop| --check"; do
        action="${menu#*|}" menu="$HOME/.local/share/kio/servicemenus/${menu%%|*}"
        [[ -x "$menu" ]] || fail "Dolphin's service menu $menu is not installed runnable"
        [[ "$(value_of "$menu" Exec)" == "\"$prefix/Sumstone\"$action %F" ]] ||
            fail "Dolphin's service menu $menu runs $(value_of "$menu" Exec)"
    done
    for action in "Compute MD5 with Sumstone" "Check files with Sumstone"; do
        [[ -x "$HOME/.local/share/nautilus/scripts/$action" ]] ||
            fail "Nautilus' script \"$action\" is not installed runnable"
    done
    check_types
    local size
    for size in 16 32 48 64; do
        [[ -f "$HOME/.local/share/icons/hicolor/${size}x$size/apps/sumstone.png" ]] ||
            fail "the icon is not installed at $size pixels"
    done
}

# The desktop's tools, as a session without a desktop of its own (xdg-mime's own lookup) runs
# them, reading only the local file system.
desktop_tool() {
    env -u XDG_CURRENT_DESKTOP -u DESKTOP_SESSION -u KDE_FULL_SESSION -u KDE_SESSION_VERSION \
        -u GNOME_DESKTOP_SESSION_ID GIO_USE_VFS=local "$@"
}

# Checks the file types as the desktop sees them: no type, the one every file descends from
# included, opens with Sumstone unasked (no association in the user's folders names it), and the
# checksum lists, by their names, are the type that Dolphin offers "Check files with Sumstone"
# for, while other files are not.
check_types() {
    local type default
    for type in application/octet-stream application/x-executable application/x-iso9660-image \
        text/plain text/x-sumstone-checksum-list inode/directory; do
        default="$(desktop_tool xdg-mime query default "$type")"
        [[ "$default" != *sumstone* ]] || fail "xdg-mime opens $type with $default"
        default="$(desktop_tool gio mime "$type" | sed -n 's/^Default application for .*: //p')"
        [[ "$default" != *sumstone* ]] || fail "gio opens $type with $default"
    done
    local list
    for list in "$HOME/.local/share/applications"/{mimeinfo.cache,mimeapps.list,defaults.list} \
        "$HOME/.config/mimeapps.list"; do
        [[ ! -f "$list" ]] || ! grep -q 'sumstone' "$list" || fail "$list names Sumstone"
    done

    local name expected
    for name in a.md5 b.sha1 c.sha256 d.sha512 MD5SUMS SHA1SUMS SHA256SUMS SHA512SUMS notes.txt \
        a.md5.txt; do
        printf 'd41d8cd98f00b204e9800998ecf8427e  empty\n' >"$work/lists/$name"
        expected=text/x-sumstone-checksum-list
        [[ "$name" == *.txt ]] && expected=text/plain
        type="$(desktop_tool gio info -a standard::content-type "$work/lists/$name" |
            sed -n 's/^ *standard::content-type: //p')"
        [[ "$type" == "$expected" ]] || fail "$name is of type $type, not $expected"
    done
}
mkdir "$work/lists"

before="$(listing)"

echo "-- scripts/install"
"$source/scripts/install" >"$work/install.log" 2>&1 ||
    { cat "$work/install.log" >&2; fail "scripts/install failed"; }
log="$(cat "$work/install.log")"
echo "$log"
prefix="$HOME/.local/opt/Sumstone"
check_registered "$prefix"
grep -qF "added $HOME/.local/share/applications/sumstone.desktop" <<<"$log" ||
    fail "scripts/install did not say what it added"
[[ "$(cat "$HOME/.local/share/applications/other.desktop")" == *"Name=Other"* ]] ||
    fail "the other program's menu entry changed"
installed="$(listing)"

echo "-- scripts/install again"
"$source/scripts/install" >/dev/null || fail "the second scripts/install failed"
[[ "$(listing)" == "$installed" ]] || {
    diff <(echo "$installed") <(listing) >&2 || true
    fail "installing twice changed what the first install left"
}

echo "-- scripts/install into a second prefix"
second="$HOME/Programs/Sum stone"
"$source/scripts/install" "$second" >/dev/null || fail "scripts/install \"$second\" failed"
check_registered "$second"

# An update fetches files into an install folder; they are not the install's to remove.
printf 'r\r\nx\r\n0.9\r\n' >"$prefix/Update/versioninfo.ini"
# Qt's dialogs keep what they showed last in a file that every Qt program shares, as Sumstone's
# dialogs do after a save (the end-to-end check of the dialogs sees it written).
qt_settings="$HOME/.config/QtProject.conf"
printf '[FileDialog]\nlastVisited=file://%s\n' "$HOME" >"$qt_settings"

echo "-- scripts/install --uninstall"
"$source/scripts/install" --uninstall >"$work/uninstall.log" 2>&1 ||
    { cat "$work/uninstall.log" >&2; fail "scripts/install --uninstall failed"; }
cat "$work/uninstall.log"
[[ -f "$qt_settings" ]] || fail "the uninstall removed the settings file that Qt programs share"
grep -qF "left $qt_settings" "$work/uninstall.log" ||
    fail "the uninstall did not say that it leaves $qt_settings"
rm "$qt_settings"
[[ -f "$prefix/Update/versioninfo.ini" ]] || fail "the uninstall removed a file it did not add"
[[ ! -e "$prefix/Sumstone" && ! -e "$second" ]] || fail "the uninstall left installed programs"
rm -r "$HOME/.local/opt"
after="$(listing)"
[[ "$after" == "$before" ]] || {
    diff <(echo "$before") <(echo "$after") >&2 || true
    fail "HOME is not as it was before the install"
}

echo "-- scripts/install --uninstall with nothing installed"
"$source/scripts/install" --uninstall >/dev/null || fail "a second uninstall failed"
[[ "$(listing)" == "$before" ]] || fail "a second uninstall changed HOME"
echo "-- passed"
