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

# Best wall and CPU time and highest peak memory over $repeat runs: the best run is the one
# least disturbed by other work on the machine. Sets best_s, best_cpu and peak_mb.
best_of() {
    best_s="" best_cpu=""
    local peak=0
    for _ in $(seq "$repeat"); do
        measure "$@"
        if [ -z "$best_s" ] || awk "BEGIN { exit !($seconds < $best_s) }"; then
            best_s=$seconds
        fi
        if [ -z "$best_cpu" ] || awk "BEGIN { exit !($cpu < $best_cpu) }"; then
            best_cpu=$cpu
        fi
        [ "$peak_kb" -gt "$peak" ] && peak=$peak_kb
    done
    peak_mb=$(awk "BEGIN { printf \"%.1f\", $peak / 1024 }")
}

results=()
for spec in "${cases[@]}"; do
    read -r name tables rows <<< "$spec"
    db="$out/$name.db3"
    if [ ! -f "$db" ] || [ "$generator" -nt "$db" ]; then
        echo "Generating $db ($tables x $rows rows x 10 columns)"
        "$generator" "$db" "$tables" "$rows"
    fi
    echo "Timing $name ($repeat runs each)"
    best_of "$yardstick" "$db" "$out/$name-c.xlsx"
    c_s=$best_s c_cpu=$best_cpu c_mb=$peak_mb
    best_of "$exporter" -q -o "$out/$name-vantrope.xlsx" "$db"
    v_s=$best_s v_cpu=$best_cpu v_mb=$peak_mb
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
