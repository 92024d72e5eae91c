#!/usr/bin/env bash
# Times the wizard's export ("Finish", with its progress bar and the page kept live) against
# vantrope-export on the same generated databases, and prints wall and CPU time and the ratio.
# A benchmark, not a test: nothing here passes or fails on speed. Target: the wizard at most
# 1.15 x vantrope-export's time.
#   bench/wizard_run.sh [--quick]
# Environment: BENCH_BUILD_DIR (default build), BENCH_REPEAT (runs per program, best counts;
# default 3).
set -euo pipefail
source "$(dirname "$0")/common.sh"

build_targets wizard vantrope-export vantrope_bench_wizard
wizard="$build/bench-bin/vantrope_bench_wizard"

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
# The wizard hands each workbook over like the real program: written into the cache folder,
# then given to "true" in place of a spreadsheet program.
export XDG_CONFIG_HOME="$work/config" XDG_CACHE_HOME="$work/cache" VANTROPE_SPREADSHEET_APP=true
export QT_QPA_PLATFORM=offscreen

# The wizard's hand-offs pile up in the cache folder otherwise.
measure_once() {
    measure "$@"
    rm -rf "$XDG_CACHE_HOME/vantrope"
}

# Runs both programs $repeat times, one after the other, so that both meet the same load on the
# machine; the best wall and CPU time of each count (the runs least disturbed by other work).
# Sets e_s, e_cpu (vantrope-export) and w_s, w_cpu (the wizard).
best_of_both() {
    local export_output=$1 database=$2
    e_s="" e_cpu="" e_kb="" w_s="" w_cpu="" w_kb=""
    for _ in $(seq "$repeat"); do
        measure_once "$exporter" -q -o "$export_output" "$database"
        keep_best e
        measure_once "$wizard" "$database"
        keep_best w
    done
}

results=()
for case_line in "${cases[@]}"; do
    read -r name tables rows <<< "$case_line"
    ensure_database "$name" "$tables" "$rows"
    echo "Timing $name ($repeat runs each)"
    best_of_both "$work/$name.xlsx" "$(realpath "$db")"
    results+=("$(printf '%-8s | %7s %7s | %7s %7s | %6s %6s' "$name" "$e_s" "$e_cpu" "$w_s" "$w_cpu" \
        "$(ratio "$w_s" "$e_s")" "$(ratio "$w_cpu" "$e_cpu")")")
done

echo
printf '%-8s | %15s | %15s | %13s\n' "" "vantrope-export" "wizard" "wizard / cli"
printf '%-8s | %7s %7s | %7s %7s | %6s %6s\n' case "wall s" "cpu s" "wall s" "cpu s" wall cpu
for line in "${results[@]}"; do
    echo "$line"
done
echo
echo "Target: the wizard's export at most 1.15 x vantrope-export's time."
