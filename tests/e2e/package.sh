#!/usr/bin/env bash
# The Debian package as a system administrator meets it, on this machine (as root only; it skips
# otherwise): scripts/package builds it, lintian has nothing to say, dpkg -c lists the tree;
# installed, its files are where it says, Sumstone starts from its menu entry and hashes the file
# it is given, the updater started from its menu entry leaves updates to the package manager;
# purged, nothing of it is left.
# Arguments: the source folder, a folder for the package's build (kept between runs).
set -euo pipefail
source_dir="$1" package_dir="$2"
if (($(id -u) != 0)); then
    echo "skipped: installing a package needs root"
    exit 77
fi
# One install at a time on this machine, whichever checkout runs the check.
exec 8>/run/lock/sumstone-package-check.lock
flock 8

# The session's own copy of an installed tree stays empty: this check runs the system's install.
E2E_TREE="$package_dir/no-tree"
mkdir -p "$E2E_TREE"
source "$(dirname "$0")/session.sh"

prefix=/opt/sumstone
# The paths on this system that bear Sumstone's name or its checksum lists' file type.
ours() {
    find / -xdev \( -path /proc -o -path /sys -o -path /tmp -o -path /work -o -path /root \
        -o -path /run -o -path /etc/apt -o -path "$package_dir" \) -prune -o \
        \( -iname '*sumstone*' -o -name 'x-sumstone-checksum-list*' \) -print 2>/dev/null | sort
}
purge() {
    if dpkg-query -W -f='${Status}' sumstone 2>/dev/null | grep -q 'installed'; then
        apt-get purge -y -qq -o DPkg::Lock::Timeout=300 sumstone >/dev/null
    fi
}

step "scripts/package builds the package"
purge
before="$(ours)"
deb="$(SUMSTONE_PACKAGE_BUILD="$package_dir/build" "$source_dir/scripts/package" "$package_dir" |
    tail -n 1)"
[[ -f "$deb" && "$deb" == */sumstone_*_amd64.deb ]] || fail "no package: $deb"

step "lintian reports nothing"
said="$(lintian "$deb" 2>/dev/null)" || fail "lintian failed: $said"
[[ -z "$said" ]] || fail "lintian says: $said"

step "dpkg -c lists the tree"
# Each line: mode, owner, size, date, time, then the path (blanks and all), a link's target after
# " -> ".
listed="$(dpkg-deb -c "$deb" | sed -E 's/^([^ ]+ +){5}//; s/ -> .*$//; s|^\./|/|; s|/$||')"
for path in "$prefix/Sumstone" "$prefix/version.ini" "$prefix/Update/Sumstone Updater" \
    "$prefix/Update/updater.ini" "$prefix/Update/updates" "$prefix/Update/package-manager" \
    /usr/bin/sumstone /usr/share/applications/sumstone.desktop \
    /usr/share/applications/sumstone-updater.desktop \
    /usr/share/icons/hicolor/48x48/apps/sumstone.png \
    /usr/share/metainfo/com.orrinwick.Sumstone.metainfo.xml \
    /usr/share/mime/packages/sumstone-checksum-lists.xml \
    /usr/share/kio/servicemenus/sumstone-compute-md5.desktop \
    /usr/share/kio/servicemenus/sumstone-check-files.desktop \
    /usr/share/man/man1/sumstone.1.gz /usr/share/doc/sumstone/copyright \
    /usr/share/doc/sumstone/changelog.gz; do
    grep -qxF "$path" <<<"$listed" || fail "the package lacks $path"
done
! grep -q '^UpdateHost=[^[:space:]]' < <(dpkg-deb --fsys-tarfile "$deb" | tar -xO ./opt/sumstone/Update/updater.ini) ||
    fail "the package names an update host"

step "installed, its files are where it says"
apt-get install -y -qq -o DPkg::Lock::Timeout=300 "$deb" >/dev/null ||
    fail "apt-get could not install $deb"
while IFS= read -r path; do
    [[ -z "$path" || "$path" == / ]] && continue
    [[ -e "$path" || -L "$path" ]] || fail "$path is not installed"
done <<<"$listed"
[[ "$(readlink /usr/bin/sumstone)" == "$prefix/Sumstone" ]] || fail "/usr/bin/sumstone links elsewhere"
for program in "$prefix/Sumstone" "$prefix/Update/Sumstone Updater"; do
    readelf -d "$program" | grep -q 'BIND_NOW' || fail "$program is not linked with -z now"
    readelf -lW "$program" | grep -q 'GNU_RELRO' || fail "$program has no RELRO"
    ! readelf -SW "$program" | grep -q '\.debug_' || fail "$program is not stripped"
done
man -l /usr/share/man/man1/sumstone.1.gz >/dev/null 2>&1 || fail "the man page does not format"

# The program that menu entry $1 runs.
program_of_entry() { sed -n 's/^Exec="\([^"]*\)".*/\1/p' "/usr/share/applications/$1"; }

step "Sumstone starts from its menu entry and hashes a file"
start_session 1024x768
M="$prefix"
printf 'packaged\n' >"$WORK/file.txt"
program="$(program_of_entry sumstone.desktop)"
[[ "$program" == "$prefix/Sumstone" ]] || fail "sumstone.desktop runs $program"
start_program "$program" "$WORK/file.txt"
sumstone=$STARTED
window=$(wait_window "$sumstone" '^Sumstone$') || fail "Sumstone showed no window"
digest="$(md5sum "$WORK/file.txt" | cut -d' ' -f1 | tr a-f A-F)"
expected="$(printf 'Checked the file: %s\nMD5 hash: %s\n------------------------------' \
    "$WORK/file.txt" "$digest")"
log_is() {
    copy_field "$window" $((10 + 160)) $((72 + 100))
    [[ "${TEXT//$'\r'/}" == "$expected" ]]
}
wait_until log_is || fail "the log holds \"$TEXT\", not \"$expected\""

step "the updater from its menu entry leaves updates to the package manager"
program="$(program_of_entry sumstone-updater.desktop)"
[[ "$program" == "$prefix/Update/Sumstone Updater" ]] || fail "sumstone-updater.desktop runs $program"
start_program "$program"
updater=$STARTED
updater_window=$(wait_window "$updater" '^Sumstone Updater$') || fail "the updater showed no window"
said_so() {
    copy_field "$updater_window" 100 80
    [[ "$TEXT" == "The system's software updates keep this Sumstone up to date." ]]
}
wait_until said_so || fail "the updater's log holds \"$TEXT\""
running "$sumstone" || fail "Sumstone was closed"
kill "$updater" "$sumstone"

step "purged, nothing of it is left"
purge
after="$(ours)"
[[ "$after" == "$before" ]] || fail "left after the purge: $(comm -13 <(echo "$before") <(echo "$after"))"
! grep -qs sumstone /usr/share/mime/types || fail "the file type of checksum lists is still known"
step "passed"
