#!/usr/bin/env bash
# Times vantrope-export against a plain C program that makes the same workbook (SQLite C API +
# libxlsxwriter in constant-memory mode) on generated databases, and prints wall time, peak
# memory and the ratios. A benchmark, not a test: nothing here passes or fails on speed.
#   bench/run.sh [--quick]
# Environment: BENCH_BUILD_DIR (default build), BENCH_REPEAT (runs per program, best counts;
# default 3).
set -euo pipefail
cd "$(dirname "$0")/.."

quick=false
[ "${1:-}" = "--quick" ] && quick=true
build=${BENCH_BUILD_DIR:-build}
repeat=${BENCH_REPEAT:-3}
out=bench/out
mkdir -p "$out"

scripts/install-deps.sh build bench
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo > "$out/configure.log" 2>&1 || {
    cat "$out/configure.log"
    exit 1
}
cmake --build "$build" --parallel "$(nproc)" \
    --target vantrope-export vantrope_bench_make_db vantrope_bench_c_libxlsxwriter > "$out/build.log" 2>&1 || {
    tail -n 40 "$out/build.log"
    exit 1
}
generator="$build/bench-bin/vantrope_bench_make_db"
yardstick="$build/bench-bin/vantrope_bench_c_libxlsxwriter"
exporter="$build/bin/vantrope-export"

# name tables rows-per-table
cases=("100k 1 100000" "1m 1 1000000" "20x50k 20 50000")
$quick && cases=("100k 1 100000")

# Runs a command once; sets seconds (wall), cpu (user + system) and peak_kb.
measure() {
    /usr/bin/time -f "%e %U %S %M" -o "$out/time.txt" "$@" > /dev/null 2> "$out/stderr.txt" || {
        echo "failed: $*" >&2
        cat "$out/stderr.txt" >&2
        exit 1
    }
    local user system
    read -r seconds user system peak_kb < "$out/time.txt"
    cpu=$(awk "BEGIN { printf \"%.2f\", $user + $system }")
}

# Keeps the best wall and CPU time and the highest peak memory of one program under prefix.
# The best run is the one least disturbed by other work on the machine.
keep_best() {
    local prefix=$1
    local -n wall=${prefix}_s used=${prefix}_cpu peak=${prefix}_kb
    if [ -z "$wall" ] || awk "BEGIN { exit !($seconds < $wall) }"; then wall=$seconds; fi
    if [ -z "$used" ] || awk "BEGIN { exit !($cpu < $used) }"; then used=$cpu; fi
    if [ -z "$peak" ] || [ "$peak_kb" -gt "$peak" ]; then peak=$peak_kb; fi
}

megabytes() { awk "BEGIN { printf \"%.1f\", $1 / 1024 }"; }

results=()
for spec in "${cases[@]}"; do
    read -r name tables rows <<< "$spec"
    db="$out/$name.db3"
    if [ ! -f "$db" ] || [ "$generator" -nt "$db" ]; then
        echo "Generating $db ($tables x $rows rows x 10 columns)"
        "$generator" "$db" "$tables" "$rows"
    fi
    echo "Timing $name ($repeat runs each, alternating)"
    c_s="" c_cpu="" c_kb="" v_s="" v_cpu="" v_kb=""
    for _ in $(seq "$repeat"); do
        measure "$yardstick" "$db" "$out/$name-c.xlsx"
        keep_best c
        measure "$exporter" -q -o "$out/$name-vantrope.xlsx" "$db"
        keep_best v
    done
    c_mb=$(megabytes "$c_kb") v_mb=$(megabytes "$v_kb")
    ratio=$(awk "BEGIN { printf \"%.2f\", $v_s / $c_s }")
    cpu_ratio=$(awk "BEGIN { printf \"%.2f\", $v_cpu / $c_cpu }")
    results+=("$(printf '%-8s | %7s %7s %7s | %7s %7s %7s | %6s %6s' "$name" "$c_s" "$c_cpu" "$c_mb" \
        "$v_s" "$v_cpu" "$v_mb" "$ratio" "$cpu_ratio")")
done

echo
printf '%-8s | %23s | %23s | %13s\n' "" "C + libxlsxwriter" "vantrope-export" "vantrope / C"
printf '%-8s | %7s %7s %7s | %7s %7s %7s | %6s %6s\n' case "wall s" "cpu s" "MB" "wall s" "cpu s" \
    "MB" wall cpu
for line in "${results[@]}"; do
    echo "$line"
done
echo
echo "Targets: vantrope-export at most 1.25 x the C program's time; under 200 MB peak for 1m."
