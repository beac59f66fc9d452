#!/usr/bin/env bash
# Builds the Debian package dedizo_<version>_<arch>.deb into ./package from the
# build folder (./build, made by scripts/build.sh when missing; binaries are
# stripped into the package). Install it with: sudo apt install ./package/dedizo_*.deb
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD_DIR=${BUILD_DIR:-build}
command -v dpkg-shlibdeps >/dev/null || { echo "package.sh: dpkg-dev is needed (apt install dpkg-dev)" >&2; exit 1; }
if [ ! -f "$BUILD_DIR/build.ninja" ]; then
  BUILD_DIR="$BUILD_DIR" bash scripts/build.sh
fi
cmake --build "$BUILD_DIR" -j "$(nproc)" --target dedizo dedizo-cli dedizo-catalogd
mkdir -p package
(cd "$BUILD_DIR" && cpack -G DEB -B "$OLDPWD/package")
rm -rf package/_CPack_Packages
ls package/*.deb
