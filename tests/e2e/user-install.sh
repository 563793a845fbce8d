#!/usr/bin/env bash
# scripts/install in a scratch HOME that already holds a few files of its own: installing puts
# the programs into ~/.local/opt/Sumstone and valid menu entries, metainfo and file-manager
# actions into ~/.local/share; installing again changes nothing; installing into a second prefix
# points the entries there; --uninstall then leaves HOME exactly as it was, but for what the user
# (here: an update) put into an install folder, which stays.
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
    [[ -x "$HOME/.local/share/kio/servicemenus/sumstone-compute-md5.desktop" ]] ||
        fail "Dolphin's service menu is not installed runnable"
    [[ -x "$HOME/.local/share/nautilus/scripts/Compute MD5 with Sumstone" ]] ||
        fail "Nautilus' script is not installed runnable"
    grep -qF "\"$prefix/Sumstone\" %F" "$HOME/.local/share/kio/servicemenus/sumstone-compute-md5.desktop" ||
        fail "Dolphin's service menu does not start $prefix/Sumstone"
    local size
    for size in 16 32 48 64; do
        [[ -f "$HOME/.local/share/icons/hicolor/${size}x$size/apps/sumstone.png" ]] ||
            fail "the icon is not installed at $size pixels"
    done
}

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

echo "-- scripts/install --uninstall"
"$source/scripts/install" --uninstall || fail "scripts/install --uninstall failed"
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
