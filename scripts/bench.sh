#!/usr/bin/env bash
# Builds and runs every benchmark in bench/ (executables named bench_*, one per
# folder). Each prints its figures beside an anchor measured in the same run.
# The dataset benchmark runs on the file database and on PostgreSQL: the server
# named by DEDIZO_BENCH_PG ("host=...;port=...;user=..."), or else a throwaway
# cluster started here (scripts/pg-test-server.sh) and stopped at the end.
#   scripts/bench.sh [--no-build]
#   BUILD_DIR=dir (default build): the build folder to build and run from
#   DEDIZO_BENCH_TITLES=n (default 100000 titles, 3 copies each), DEDIZO_BENCH_RUNS=n (default 3)
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD_DIR=${BUILD_DIR:-build}
export BUILD_DIR
if [ "${1:-}" != "--no-build" ]; then
  bash scripts/build.sh
fi
if [ -z "${DEDIZO_BENCH_PG:-}" ]; then
  PG_PORT=${PG_PORT:-54319} source scripts/pg-test-server.sh
  trap pg_test_stop EXIT
  export DEDIZO_BENCH_PG="$DEDIZO_TEST_PG"
fi
found=0
while IFS= read -r b; do
  found=1
  echo "== $(basename "$b")"
  "$b"
done < <(find "$BUILD_DIR/bench" -type f -name 'bench_*' -perm -u+x 2>/dev/null | sort)
if [ "$found" = 0 ]; then
  echo "No benchmarks found under $BUILD_DIR/bench." >&2
  exit 1
fi
