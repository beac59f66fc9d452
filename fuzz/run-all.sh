#!/bin/bash
# Runs the fuzz targets of the readers of outside input one after the other (one core),
# each for CPU_SECONDS of processor time (default 600: ten CPU-minutes), and prints a table
# of the runs: target, CPU-minutes, executions, findings (crash, leak, time-out and
# out-of-memory inputs written by the run).
#   bash fuzz/run-all.sh [CPU_SECONDS] [BUILD_DIR] [TARGET...]
# Each run's own report stays in $FUZZ_WORK/TARGET/ (see fuzz/run.sh).
set -uo pipefail
seconds=${1:-600}
build=${2:-build-fuzz}
shift $(($# < 2 ? $# : 2))
targets=("$@")
((${#targets[@]})) || targets=(fuzz_import_xls fuzz_import_text fuzz_import_xlsx fuzz_config_ini
    fuzz_label_template fuzz_kelvgate_answer fuzz_spiders_record fuzz_catalogd_form fuzz_catalogd_service)
here=$(cd "$(dirname "$0")" && pwd)
work=${FUZZ_WORK:-/tmp/dedizo-fuzz}
rows=()
for t in "${targets[@]}"; do
    flags=${FUZZ_FLAGS:-}
    # freexl crashes on some damaged workbooks (fuzz/README.md): go on past them.
    [[ $t == fuzz_import_xls && -z $flags ]] && flags="-fork=1 -ignore_crashes=1"
    FUZZ_FLAGS=$flags bash "$here/run.sh" "$t" "$seconds" "$build" >/dev/null 2>&1
    figures=$work/$t/figures
    cpu=$(awk '/^cpu-seconds/ { printf "%.1f", ($2 + $4) / 60 }' "$figures" 2>/dev/null)
    runs=$(awk '/^stat::number_of_executed_units/ { print $NF }' "$figures" 2>/dev/null)
    [[ -n $runs ]] || runs=$(sed -n 's/^#\([0-9]*\): .*/\1/p' "$figures" 2>/dev/null | tail -1)
    found=$(awk '/^findings/ { print $2 }' "$figures" 2>/dev/null)
    rows+=("| $t | ${cpu:-?} | ${runs:-?} | ${found:-?} |")
    printf '%s\n' "${rows[-1]}"
done
echo
echo "| target | CPU-minutes | executions | findings |"
echo "|---|---|---|---|"
printf '%s\n' "${rows[@]}"
