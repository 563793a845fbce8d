#!/usr/bin/env bash
# Installs the build into a fresh prefix as README tells users to (`cmake --install <build>
# --prefix <folder>`) and checks what a user and a desktop get: the install layout, and valid menu
# entries for both programs, each naming its program by full path and an icon that is installed
# at every size. The other end-to-end checks run copies of this tree.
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
    local file="$prefix/share/applications/$1" program="$2" name="$3" icon size
    [[ -f "$file" ]] || fail "share/applications/$1 is not installed"
    desktop-file-validate "$file" || fail "$1 is not a valid desktop entry"
    [[ "$(value_of "$file" Type)" == "Application" ]] || fail "$1 is not an application's entry"
    [[ "$(value_of "$file" Name)" == "$name" ]] || fail "$1 names \"$(value_of "$file" Name)\""
    # The path is quoted as a whole; this prefix holds a blank, and the updater's name does too.
    [[ "$(value_of "$file" Exec)" == "\"$prefix/$program\"" ]] ||
        fail "$1 runs $(value_of "$file" Exec), not \"$prefix/$program\""
    icon="$(value_of "$file" Icon)"
    [[ -n "$icon" ]] || fail "$1 names no icon"
    for size in 16 32 48 64; do
        local image="$prefix/share/icons/hicolor/${size}x$size/apps/$icon.png"
        [[ -f "$image" ]] || fail "the icon $icon is not installed at $size pixels"
        [[ "$(identify -format '%m %wx%h' "$image")" == "PNG ${size}x$size" ]] ||
            fail "$image is not a PNG image of $size x $size pixels"
    done
}

check_entry sumstone.desktop "Sumstone" "Sumstone"
check_entry sumstone-updater.desktop "Update/Sumstone Updater" "Sumstone Updater"
echo "-- installed into $prefix: layout, menu entries and icons as expected"
