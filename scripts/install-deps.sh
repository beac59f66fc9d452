#!/usr/bin/env bash
# Installs everything needed to build, run and test DedIzo on Debian 12.
set -euo pipefail
SUDO=""
if [ "$(id -u)" != 0 ]; then SUDO="sudo"; fi
PKGS=(
  build-essential cmake ninja-build ccache pkg-config clang lld
  qt6-base-dev qt6-base-dev-tools libqt6sql6-sqlite libqt6sql6-psql libqt6sql6-odbc
  qt6-charts-dev qt6-multimedia-dev libqt6opengl6-dev libgl-dev libxkbcommon-dev
  qt6-qpa-plugins
  libpcre2-dev nlohmann-json3-dev libzint-dev libfreexl-dev libxlsxwriter-dev
  libminizip-dev # .xlsx reading, through the same minizip the spreadsheet writer uses
  mdbtools-dev libgsf-1-dev unixodbc-dev tdsodbc
  # ODBC drivers the import from another database is tested through (read-only ODBC sources).
  libsqliteodbc odbc-postgresql
  postgresql postgresql-client
  fonts-noto-cjk xvfb xauth glabels-data
  openbox xdotool
  unicode-data yaz libyaz-dev libgumbo-dev sqlite3 libsqlite3-dev libpq-dev unzip
  qt6-translations-l10n
  qt6-httpserver-dev qt6-websockets-dev
  poppler-utils zbar-tools
  desktop-file-utils appstream dpkg-dev lintian help2man
  # Other programs the tests read exported spreadsheets with (tests never skip for them in CI).
  python3-xlrd python3-openpyxl libreoffice-calc-nogui gnumeric
  # The anchor of the label printing benchmark (bench_printstart).
  zint
  libsodium-dev # operator passwords: salted Argon2id digests (crypto_pwhash_str)
  # The web catalogue's browser test drives a real browser.
  chromium chromium-driver python3-selenium
  libsqliteodbc # an ODBC data source the migration tests read a library database through
)
missing=()
for p in "${PKGS[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  export DEBIAN_FRONTEND=noninteractive
  $SUDO apt-get update -q
  $SUDO apt-get install -y -q --no-install-recommends "${missing[@]}"
fi
