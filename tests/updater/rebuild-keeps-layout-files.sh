#!/usr/bin/env bash
# scripts/build on the build folder keeps a version.ini that a run rewrote and an updater.ini that
# the user edited in the build tree's layout; the reset-runtime-files target puts both back as
# built. Whatever the check changes in the layout is restored when it ends.
# Usage: rebuild-keeps-layout-files.sh <source folder> <build folder>
set -euo pipefail
root="$1"
build="$2"
M="$build/Sumstone-root"
U="$M/Update"
fail() {
  echo "FAIL: $*" >&2
  exit 1
}

saved="$(mktemp -d)"
cp -p "$M/version.ini" "$U/updater.ini" "$saved/"
restore() {
  cp -p "$saved/version.ini" "$M/version.ini"
  cp -p "$saved/updater.ini" "$U/updater.ini"
  rm -rf "$saved"
}
trap restore EXIT

printf 'Sumstone\r\nMD5 hash check\r\n9.9-rewritten-by-a-run\r\n' >"$saved/rewritten"
printf 'UpdateHost=updates.example.org:8080\r\n' >"$saved/edited"
cp "$saved/rewritten" "$M/version.ini"
cp "$saved/edited" "$U/updater.ini"

SUMSTONE_BUILD="$build" "$root/scripts/build" >/dev/null
cmp -s "$saved/rewritten" "$M/version.ini" || fail "the build wrote version.ini anew"
cmp -s "$saved/edited" "$U/updater.ini" || fail "the build wrote updater.ini anew"

cmake --build "$build" --target reset-runtime-files >/dev/null
[[ "$(sed -n '3{s/\r$//;p}' "$M/version.ini")" == "$(sed -n '3{s/\r$//;p}' "$build/updater/version.ini")" ]] ||
  fail "the reset left version.ini naming $(sed -n 3p "$M/version.ini")"
grep -q '^UpdateHost=127\.0\.0\.1:8717'$'\r''$' "$U/updater.ini" ||
  fail "the reset left updater.ini as: $(cat -A "$U/updater.ini")"
echo "ok"
