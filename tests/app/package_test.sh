#!/usr/bin/env bash
# Builds the Debian package from the build folder as scripts/package.sh does and
# checks it: lintian reports no error, every program has its manual page, the
# copyright file and changelog are in place, Depends names each package once.
#   package_test.sh <source-dir> <build-dir>
set -euo pipefail
source=$1
build=$(realpath "$2")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }
source "$(dirname "$0")/../support/require_tool.sh"
have_tool lintian || exit 0
have_tool dpkg-shlibdeps || exit 0

PACKAGE_DIR=$work/package BUILD_DIR=$build bash "$source/scripts/package.sh" >"$work/log" 2>&1 \
  || { cat "$work/log" >&2; fail "scripts/package.sh (lintian errors above)"; }
deb=$(ls "$work"/package/dedizo_*.deb)
grep -E '^[EW]: ' "$work/package/lintian.txt" || true

dpkg-deb --contents "$deb" | awk '{print $6}' | sed 's|^\./|/|' >"$work/files"
for program in $(grep '^/usr/bin/.' "$work/files" | xargs -n1 basename); do
  grep -qx "/usr/share/man/man1/$program.1.gz" "$work/files" || fail "no manual page for $program"
done
for f in /usr/share/doc/dedizo/copyright /usr/share/doc/dedizo/changelog.gz; do
  grep -qx "$f" "$work/files" || fail "not in the package: $f"
done
depends=$(dpkg-deb --field "$deb" Depends | tr ',' '\n' | sed 's/^ *//; s/[ (].*//' | sort)
duplicates=$(uniq -d <<<"$depends")
[ -z "$duplicates" ] || fail "Depends names more than once: $duplicates"
dpkg-deb --field "$deb" Description | LC_ALL=C awk 'length > 80 { exit 1 }' || fail "a description line is over 80 bytes"
echo "package test passed"
