#!/usr/bin/env bash
# Installs the build into a temporary prefix and starts the installed programs
# with a fresh HOME, as a user who installed the package would:
#   install_test.sh <build-dir>
set -euo pipefail
build=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
prefix=$work/prefix
cmake --install "$build" --prefix "$prefix" >/dev/null

fail() { echo "FAIL: $*" >&2; exit 1; }
source "$(dirname "$0")/../support/require_tool.sh"
for f in bin/dedizo bin/dedizo-cli bin/dedizo-catalogd bin/dedizo-opac share/applications/dedizo.desktop share/applications/dedizo-desk.desktop \
         share/metainfo/io.github.dedizo.DedIzo.metainfo.xml \
         share/icons/hicolor/scalable/apps/dedizo.svg share/icons/hicolor/48x48/apps/dedizo.png \
         share/dedizo/Reports/README.txt; do
  [ -e "$prefix/$f" ] || fail "not installed: $f"
done
if have_tool desktop-file-validate; then
  problems=$(desktop-file-validate "$prefix/share/applications/dedizo.desktop" \
    "$prefix/share/applications/dedizo-desk.desktop" 2>&1 | grep -v ': hint:' || true)
  [ -z "$problems" ] || fail "desktop entry: $problems"
fi
if have_tool appstreamcli; then
  appstreamcli validate --no-net "$prefix/share/metainfo/io.github.dedizo.DedIzo.metainfo.xml" >/dev/null \
    || fail "metainfo does not validate"
fi

export HOME=$work/home
unset XDG_DATA_HOME XDG_CONFIG_HOME DEDIZO_HOME
mkdir -p "$HOME"
data=$HOME/.local/share/DedIzo

out=$("$prefix/bin/dedizo-cli" version)
[[ $out == *5.21.1.513* ]] || fail "dedizo-cli version printed: $out"
"$prefix/bin/dedizo" --version | grep -q 5.21.1.513 || fail "dedizo --version"
"$prefix/bin/dedizo" --help | grep -q -- --data-dir || fail "dedizo --help"
"$prefix/bin/dedizo-cli" --help | grep -q backup || fail "dedizo-cli --help"
# Each command name stands apart from its summary, the longest one too.
run_together=$("$prefix/bin/dedizo-cli" --help | sed -n '/^commands:/,$p' | tail -n +2 | grep -v -E '^  [a-z0-9-]+  +[^ ]' || true)
[ -z "$run_together" ] || fail "dedizo-cli --help runs a name into its text: $run_together"
for page in dedizo dedizo-cli dedizo-catalogd dedizo-opac; do
  [ -s "$prefix/share/man/man1/$page.1.gz" ] || fail "no manual page for $page"
done
"$prefix/bin/dedizo-catalogd" --help | grep -q -- --accept || fail "dedizo-catalogd --help"
"$prefix/bin/dedizo-opac" --help | grep -q -- --kiosk || fail "dedizo-opac --help"

QT_QPA_PLATFORM=offscreen "$prefix/bin/dedizo" --screenshots "$work/shots" >"$work/log" 2>&1 \
  || { cat "$work/log" >&2; fail "dedizo --screenshots"; }
[ -s "$work/shots/TMainForm.png" ] || fail "no screenshot of the main window"
# Screenshots fill a throw-away database of their own, never the user's.
[ ! -e "$data/DedIzo.DB" ] || fail "the screenshots wrote into the database in $data"

"$prefix/bin/dedizo-cli" init-db >/dev/null || fail "dedizo-cli init-db"
"$prefix/bin/dedizo-cli" print --template BookBarCodeCDS --pdf "$work/one.pdf" --series A,1,1,1 >/dev/null \
  || fail "dedizo-cli print"
[ -f "$data/DedIzo.DB" ] || fail "the file database is not in $data"
[ -f "$data/Reports/README.txt" ] || fail "the shipped templates were not copied to $data/Reports"
[ ! -e "$prefix/bin/DedIzo.DB" ] || fail "the installed program wrote beside its executable"

# The command-line tools find the same data folder.
"$prefix/bin/dedizo-cli" backup --to "$work" >/dev/null || fail "dedizo-cli backup"
ls "$work"/DedIzo-*.DB >/dev/null || fail "no backup of the per-user database"
echo "install test passed"
