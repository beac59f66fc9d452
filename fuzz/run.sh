#!/bin/bash
# Runs one libFuzzer target from its committed seeds, keeping what it finds in a
# corpus folder outside the source tree, and prints the figures of the run:
#   bash fuzz/run.sh TARGET [CPU_SECONDS] [BUILD_DIR]
# e.g. bash fuzz/run.sh fuzz_import_xlsx 600 build-fuzz
# The run ends when the fuzzer has used CPU_SECONDS of processor time (not wall time:
# on a busy machine a run takes longer, but every run gets its share): the script
# reads the fuzzer's CPU time from /proc and sends it SIGINT, on which libFuzzer
# prints its final statistics. FUZZ_NICE (default 10) is the niceness of the run.
# The build tree comes from
#   CC=clang CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DDEDIZO_BUILD_FUZZ=ON
#   cmake --build build-fuzz -t TARGET
# Crash inputs land in $FUZZ_WORK/TARGET/ (default /tmp/dedizo-fuzz). FUZZ_FLAGS adds
# libFuzzer options: FUZZ_FLAGS="-fork=1 -ignore_crashes=1" keeps going past crashes
# inside libfreexl (see fuzz/README.md), still on one core.
set -euo pipefail
target=$1
seconds=${2:-60}
build=${3:-build-fuzz}
src=$(cd "$(dirname "$0")/.." && pwd)
declare -A seeds=(
    [fuzz_import_xlsx]=fuzz/import/seeds/xlsx
    [fuzz_import_xls]=fuzz/import/seeds/xls
    [fuzz_import_text]=fuzz/import/seeds/text
    [fuzz_label_template]=fuzz/printing/seeds
    [fuzz_config_ini]=fuzz/config/seeds
    [fuzz_catalogd_form]=fuzz/catalogd/seeds/form
    [fuzz_catalogd_service]=fuzz/catalogd/seeds/service
    [fuzz_library_query]=fuzz/catalogd/seeds/query
    [fuzz_kelvgate_answer]=fuzz/kelvgate/seeds
    [fuzz_spiders_record]=fuzz/spiders/seeds
    [fuzz_marc_iso2709]="tests/data/marc fuzz/marc/seeds/iso2709"
    [fuzz_marc_lines]=fuzz/marc/seeds/lines
    [fuzz_marc_price]=fuzz/marc/seeds/price
    [fuzz_html]=fuzz/html/corpus
)
[[ -n ${seeds[$target]:-} ]] || { echo "unknown target: $target" >&2; exit 2; }
binary=$(find "$(realpath "$build")/fuzz" -type f -name "$target" -perm -u+x | head -1)
[[ -n $binary ]] || { echo "not built: $target (cmake --build $build -t $target)" >&2; exit 2; }
work=${FUZZ_WORK:-/tmp/dedizo-fuzz}/$target
mkdir -p "$work/corpus"
dirs=()
for d in ${seeds[$target]}; do dirs+=("$src/$d"); done
cd "$work"
export ASAN_OPTIONS=suppressions=$src/fuzz/asan-suppressions.txt${ASAN_OPTIONS:+:$ASAN_OPTIONS}
export LSAN_OPTIONS=suppressions=$src/fuzz/lsan-suppressions.txt${LSAN_OPTIONS:+:$LSAN_OPTIONS}
# One process on one core; the reports of the run go to $work/log, its figures to $work/figures.
rm -f time.txt
: >started
/usr/bin/time -f "cpu-seconds %U user %S system" -o time.txt nice -n "${FUZZ_NICE:-10}" "$binary" \
    -rss_limit_mb=2048 -timeout=20 -print_final_stats=1 ${FUZZ_FLAGS:-} corpus "${dirs[@]}" >log 2>&1 &
timer=$!
fuzzer=
for _ in $(seq 100); do
    fuzzer=$(pgrep -P "$timer" | head -1 || true)
    [[ -n $fuzzer ]] && break
    sleep 0.1
done
ticks=$(getconf CLK_TCK)
# Processor seconds of a process, with its children (a -fork run's jobs), waited for or not.
cpu_seconds() {
    local total=0 p
    for p in "$1" $(pgrep -P "$1" || true); do
        total=$((total + $(awk '{ sub(/^.*\) /, ""); print $12 + $13 + $14 + $15 }' "/proc/$p/stat" 2>/dev/null || echo 0)))
    done
    echo $((total / ticks))
}
# Stops the run: SIGINT to the fuzzer and to the job it is running (-fork: a job runs
# under system(), which ignores SIGINT in the fuzzer meanwhile), SIGTERM to the fuzzer
# if it is still there after a while (libFuzzer prints its figures on either).
stop_run() {
    local c g
    kill -INT "$fuzzer" 2>/dev/null || true
    for c in $(pgrep -P "$fuzzer" || true); do
        for g in $(pgrep -P "$c" || true); do kill -INT "$g" 2>/dev/null || true; done
    done
}
interrupted=
waited=0
while kill -0 "$timer" 2>/dev/null; do
    if [[ -n $fuzzer && -z $interrupted ]] && (($(cpu_seconds "$fuzzer") >= seconds)); then
        stop_run
        interrupted=1
    elif [[ -n $interrupted ]] && ((++waited == 8)); then
        kill -TERM "$fuzzer" 2>/dev/null || true
    fi
    sleep 2
done
wait "$timer" || status=$?
# libFuzzer ends a run it was asked to end with 72 (-interrupted_exit_code).
[[ -n $interrupted && ${status:-0} == 72 ]] && status=0
findings=$(find . -maxdepth 1 -newer started -type f \( -name 'crash-*' -o -name 'leak-*' -o -name 'timeout-*' \
    -o -name 'oom-*' -o -name 'slow-unit-*' \) | wc -l)
{
    echo "target $target"
    grep -E "^(stat::number_of_executed_units|stat::peak_rss_mb)" log || true
    grep -E "^#[0-9]+: " log | tail -1 || true # the last progress line of a -fork run
    cat time.txt
    echo "findings $findings"
    grep -E "^==[0-9]+==ERROR|SUMMARY|invariant failed|Test unit written" log || true
} | tee figures
exit ${status:-0}
