#!/usr/bin/env bash
# Builds the Debian package dedizo_<version>_<arch>.deb into ./package (or PACKAGE_DIR)
# from the build folder (BUILD_DIR, default ./build, made by scripts/build.sh when
# missing; binaries are stripped into the package), and checks it with lintian when
# that is installed. Install it with: sudo apt install ./package/dedizo_*.deb
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD_DIR=${BUILD_DIR:-build}
command -v dpkg-shlibdeps >/dev/null || { echo "package.sh: dpkg-dev is needed (apt install dpkg-dev)" >&2; exit 1; }
if [ ! -f "$BUILD_DIR/build.ninja" ]; then
  BUILD_DIR="$BUILD_DIR" bash scripts/build.sh
fi
PACKAGE_DIR=$(realpath -m "${PACKAGE_DIR:-package}")
cmake --build "$BUILD_DIR" -j "$(nproc)" --target dedizo dedizo-cli dedizo-catalogd dedizo-opac dedizo_package_docs
mkdir -p "$PACKAGE_DIR"
(cd "$BUILD_DIR" && cpack -G DEB -B "$PACKAGE_DIR")
rm -rf "$PACKAGE_DIR/_CPack_Packages"
deb=$(ls "$PACKAGE_DIR"/dedizo_*.deb)
echo "$deb"
if command -v lintian >/dev/null; then
  # Errors fail; warnings and notes are shown.
  lintian --no-tag-display-limit "$deb" | tee "$PACKAGE_DIR/lintian.txt"
  ! grep -q '^E: ' "$PACKAGE_DIR/lintian.txt" || { echo "package.sh: lintian reports errors" >&2; exit 1; }
fi
