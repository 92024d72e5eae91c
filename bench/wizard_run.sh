#!/usr/bin/env bash
# Times the wizard's export ("Finish", with its progress bar and the page kept live) against
# vantrope-export on the same generated databases, and prints wall and CPU time and the ratio.
# A benchmark, not a test: nothing here passes or fails on speed. Target: the wizard at most
# 1.15 x vantrope-export's time.
#   bench/wizard_run.sh [--quick]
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

cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo > "$out/wizard-configure.log" 2>&1 || {
    cat "$out/wizard-configure.log"
    exit 1
}
cmake --build "$build" --parallel "$(nproc)" \
    --target vantrope-export vantrope_bench_make_db vantrope_bench_wizard > "$out/wizard-build.log" 2>&1 || {
    tail -n 40 "$out/wizard-build.log"
    exit 1
}
generator="$build/bench-bin/vantrope_bench_make_db"
wizard="$build/bench-bin/vantrope_bench_wizard"
exporter="$build/bin/vantrope-export"

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
# The wizard hands each workbook over like the real program: written into the cache folder,
# then given to "true" in place of a spreadsheet program.
export XDG_CONFIG_HOME="$work/config" XDG_CACHE_HOME="$work/cache" VANTROPE_SPREADSHEET_APP=true
export QT_QPA_PLATFORM=offscreen

cases=("100k 1 100000" "1m 1 1000000" "20x50k 20 50000")
$quick && cases=("100k 1 100000")

measure() {  # sets seconds (wall) and cpu (user + system)
    /usr/bin/time -f "%e %U %S" -o "$out/wizard-time.txt" "$@" > /dev/null 2> "$out/wizard-stderr.txt" || {
        echo "failed: $*" >&2
        cat "$out/wizard-stderr.txt" >&2
        exit 1
    }
    local user system
    read -r seconds user system < "$out/wizard-time.txt"
    cpu=$(awk "BEGIN { printf \"%.2f\", $user + $system }")
    rm -rf "$XDG_CACHE_HOME/vantrope"
}

# Runs both programs $repeat times, one after the other, so that both meet the same load on the
# machine; the best wall and CPU time of each count (the runs least disturbed by other work).
# Sets e_s, e_cpu (vantrope-export) and w_s, w_cpu (the wizard).
best_of_both() {
    local export_output=$1 database=$2
    e_s="" e_cpu="" w_s="" w_cpu=""
    for _ in $(seq "$repeat"); do
        measure "$exporter" -q -o "$export_output" "$database"
        if [ -z "$e_s" ] || awk "BEGIN { exit !($seconds < $e_s) }"; then e_s=$seconds; fi
        if [ -z "$e_cpu" ] || awk "BEGIN { exit !($cpu < $e_cpu) }"; then e_cpu=$cpu; fi
        measure "$wizard" "$database"
        if [ -z "$w_s" ] || awk "BEGIN { exit !($seconds < $w_s) }"; then w_s=$seconds; fi
        if [ -z "$w_cpu" ] || awk "BEGIN { exit !($cpu < $w_cpu) }"; then w_cpu=$cpu; fi
    done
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
    best_of_both "$work/$name.xlsx" "$(realpath "$db")"
    results+=("$(printf '%-8s | %7s %7s | %7s %7s | %6s %6s' "$name" "$e_s" "$e_cpu" "$w_s" "$w_cpu" \
        "$(awk "BEGIN { printf \"%.2f\", $w_s / $e_s }")" \
        "$(awk "BEGIN { printf \"%.2f\", $w_cpu / $e_cpu }")")")
done

echo
printf '%-8s | %15s | %15s | %13s\n' "" "vantrope-export" "wizard" "wizard / cli"
printf '%-8s | %7s %7s | %7s %7s | %6s %6s\n' case "wall s" "cpu s" "wall s" "cpu s" wall cpu
for line in "${results[@]}"; do
    echo "$line"
done
echo
echo "Target: the wizard's export at most 1.15 x vantrope-export's time."
