#!/usr/bin/env bash
# Times vantrope-export against a plain C program that makes the same workbook (SQLite C API +
# libxlsxwriter in constant-memory mode) on generated databases, and prints wall time, peak
# memory and the ratios. A benchmark, not a test: nothing here passes or fails on speed.
#   bench/run.sh [--quick]
# Environment: BENCH_BUILD_DIR (default build), BENCH_REPEAT (runs per program, best counts;
# default 3).
set -euo pipefail
source "$(dirname "$0")/common.sh"

build_targets bench vantrope-export vantrope_bench_c_libxlsxwriter
yardstick="$build/bench-bin/vantrope_bench_c_libxlsxwriter"

results=()
for case_line in "${cases[@]}"; do
    read -r name tables rows <<< "$case_line"
    ensure_database "$name" "$tables" "$rows"
    echo "Timing $name ($repeat runs each, alternating)"
    c_s="" c_cpu="" c_kb="" v_s="" v_cpu="" v_kb=""
    for _ in $(seq "$repeat"); do
        measure "$yardstick" "$db" "$out/$name-c.xlsx"
        keep_best c
        measure "$exporter" -q -o "$out/$name-vantrope.xlsx" "$db"
        keep_best v
    done
    c_mb=$(megabytes "$c_kb") v_mb=$(megabytes "$v_kb")
    results+=("$(printf '%-8s | %7s %7s %7s | %7s %7s %7s | %6s %6s' "$name" "$c_s" "$c_cpu" "$c_mb" \
        "$v_s" "$v_cpu" "$v_mb" "$(ratio "$v_s" "$c_s")" "$(ratio "$v_cpu" "$c_cpu")")")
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
