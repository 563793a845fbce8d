#!/usr/bin/env bash
# Installs the build into a fresh prefix as README tells users to (`cmake --install <build>
# --prefix <folder>`) and checks what a user and a desktop get: the install layout, valid menu
# entries for both programs, each naming its program by full path and an icon that is installed
# at every size, Sumstone's metainfo, the file managers' actions, each starting Sumstone by full
# path with the files chosen, and the file type of checksum lists. The other end-to-end checks run copies of this tree.
# Arguments: the build folder, the prefix (replaced whole).
set -euo pipefail
build="$1" prefix="$2"

fail() {
    echo "FAIL: $*" >&2
    exit 1
}

rm -rf "$prefix"
cmake --install "$build" --prefix "$prefix" >/dev/null

for program in "Sumstone" "Update/Sumstone Updater"; do
    [[ -f "$prefix/$program" && -x "$prefix/$program" ]] ||
        fail "$program is not installed as a program"
done
[[ -f "$prefix/version.ini" ]] || fail "version.ini is not installed"
[[ -f "$prefix/Update/updater.ini" ]] || fail "Update/updater.ini is not installed"
[[ -d "$prefix/Update/updates" ]] || fail "the folder Update/updates is not installed"

# Prints the value of key $2 in desktop entry $1.
value_of() { sed -n "s/^$2=//p" "$1"; }

check_entry() {
    local file="$prefix/share/applications/$1" program="$2" name="$3" arguments="$4" icon size
    [[ -f "$file" ]] || fail "share/applications/$1 is not installed"
    desktop-file-validate "$file" || fail "$1 is not a valid desktop entry"
    [[ "$(value_of "$file" Type)" == "Application" ]] || fail "$1 is not an application's entry"
    [[ "$(value_of "$file" Name)" == "$name" ]] || fail "$1 names \"$(value_of "$file" Name)\""
    # The path is quoted as a whole; this prefix holds a blank, and the updater's name does too.
    [[ "$(value_of "$file" Exec)" == "\"$prefix/$program\"$arguments" ]] ||
        fail "$1 runs $(value_of "$file" Exec), not \"$prefix/$program\"$arguments"
    icon="$(value_of "$file" Icon)"
    [[ -n "$icon" ]] || fail "$1 names no icon"
    for size in 16 32 48 64; do
        local image="$prefix/share/icons/hicolor/${size}x$size/apps/$icon.png"
        [[ -f "$image" ]] || fail "the icon $icon is not installed at $size pixels"
        [[ "$(identify -format '%m %wx%h' "$image")" == "PNG ${size}x$size" ]] ||
            fail "$image is not a PNG image of $size x $size pixels"
    done
}

# Sumstone takes the files it is opened with; the updater takes none. Neither claims a file type,
# so that no desktop opens a file with them unasked (user-install.sh asks the desktop's tools).
check_entry sumstone.desktop "Sumstone" "Sumstone" " %F"
check_entry sumstone-updater.desktop "Update/Sumstone Updater" "Sumstone Updater" ""
for entry in sumstone.desktop sumstone-updater.desktop; do
    ! grep -q '^MimeType=' "$prefix/share/applications/$entry" || fail "$entry claims a file type"
done
[[ "$(value_of "$prefix/share/applications/sumstone.desktop" Keywords)" == \
    "checksum;hash;MD5;SHA-256;verify;" ]] ||
    fail "a search for checksum does not find sumstone.desktop"

metainfo="$prefix/share/metainfo/com.orrinwick.Sumstone.metainfo.xml"
[[ -f "$metainfo" ]] || fail "Sumstone's metainfo is not installed"
appstreamcli validate --no-net "$metainfo" >/dev/null || {
    appstreamcli validate --no-net "$metainfo" >&2
    fail "the metainfo does not validate"
}
grep -q '<launchable type="desktop-id">sumstone.desktop</launchable>' "$metainfo" ||
    fail "the metainfo does not name the menu entry"

# The file managers' actions: each a Dolphin service menu (a runnable KDE service whose action
# starts Sumstone with the files chosen, for the file types given) and a Nautilus script that
# hands every name it is given to Sumstone, named by its full path quoted for the shell (the
# shell reads the quoted word back here).
check_action() {
    local name="$1" menu="$prefix/share/kio/servicemenus/$2" types="$3" arguments="$4"
    [[ -f "$menu" && -x "$menu" ]] || fail "Dolphin's service menu $2 is not installed runnable"
    [[ "$(value_of "$menu" Type)" == "Service" ]] || fail "$2 is not a service"
    [[ "$(value_of "$menu" MimeType)" == "$types" ]] || fail "$2 is offered for $(value_of "$menu" MimeType)"
    [[ "$(value_of "$menu" Name)" == "$name" ]] || fail "$2's action is named \"$(value_of "$menu" Name)\""
    [[ "$(value_of "$menu" Exec)" == "\"$prefix/Sumstone\"$arguments %F" ]] ||
        fail "$2 runs $(value_of "$menu" Exec)"

    local script="$prefix/share/nautilus/scripts/$name" started
    [[ -f "$script" && -x "$script" ]] || fail "Nautilus' script \"$name\" is not installed runnable"
    started="$(sed -n "s/^exec \(.*\)$arguments \"\\\$@\"\$/\1/p" "$script")"
    [[ -n "$started" ]] || fail "Nautilus' script \"$name\" does not hand its files on"
    eval "set -- $started"
    [[ $# == 1 && "$1" == "$prefix/Sumstone" ]] || fail "Nautilus' script \"$name\" starts $started"
}
check_action "Compute MD5 with Sumstone" sumstone-compute-md5.desktop "all/allfiles;" ""
check_action "Check files with Sumstone" sumstone-check-files.desktop \
    "text/x-sumstone-checksum-list;" " --check"

# The file type that the second action is offered for: checksum lists by their names, as plain
# text (user-install.sh asks the desktop's tools which files it covers).
types="$prefix/share/mime/packages/sumstone-checksum-lists.xml"
[[ -f "$types" ]] || fail "the file type of checksum lists is not installed"
globs="$(sed -n 's/.*<glob pattern="\([^"]*\)".*/\1/p' "$types" | LC_ALL=C sort | tr '\n' ' ')"
[[ "$globs" == "*.md5 *.sha1 *.sha256 *.sha512 MD5SUMS SHA1SUMS SHA256SUMS SHA512SUMS " ]] ||
    fail "the checksum lists' type covers $globs"
grep -q '<sub-class-of type="text/plain"/>' "$types" || fail "a checksum list is no longer text"
echo "-- installed into $prefix: layout, menu entries, icons, metainfo and actions as expected"
