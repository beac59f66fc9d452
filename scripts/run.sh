#!/usr/bin/env bash
# Installs dependencies, builds and starts DedIzo on the file database.
set -euo pipefail
cd "$(dirname "$0")/.."
# Say so before spending minutes on the build: without a display the program cannot show a window.
if [ -z "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ] && [ -z "${QT_QPA_PLATFORM:-}" ]; then
  echo "No display found. Run it under a virtual display:  xvfb-run -a scripts/run.sh"
  echo "or without any window system:                      QT_QPA_PLATFORM=offscreen scripts/run.sh"
  exit 1
fi
bash scripts/install-deps.sh
bash scripts/build.sh
exec "${BUILD_DIR:-build}/app/dedizo" "$@"
