#!/usr/bin/env bash
# vantrope-export on databases of many small tables (one row each): 5,000 and 20,000 tables
# with names of their own, and 20,000 whose names agree in their first 30 characters (so that
# every sheet name but the first is numbered). Naming a sheet must not go through the sheets
# named before it: 4 times the tables should take about 4 times as long, not 16.
#   bench/many_tables.sh [--quick] [--repeat N] [--cores N] [--timeout SECONDS]
# --quick: 5,000 tables only, for both kinds of names.
set -euo pipefail
source "$(dirname "$0")/common.sh"

build_targets many-tables vantrope-export
shared_prefix=tables_whose_names_agree_to_here

cases=("5k 5000 t" "20k 20000 t" "5k-shared 5000 $shared_prefix" "20k-shared 20000 $shared_prefix")
$quick && cases=("5k 5000 t" "5k-shared 5000 $shared_prefix")

printf '%-11s %8s %9s %10s %12s\n' case tables wall_s cpu_s ms_per_table
declare -A wall_of
for entry in "${cases[@]}"; do
    read -r name tables prefix <<< "$entry"
    db="$out/many-$name.db3"
    if [ ! -f "$db" ] || [ "$generator" -nt "$db" ]; then
        echo "Generating $db ($tables tables of one row)" >&2
        "$generator" "$db" "$tables" 1 "$prefix"
    fi
    best_s="" best_cpu="" best_kb=""
    for _ in $(seq "$repeat"); do
        measure "$exporter" -q -o "$out/many-$name.xlsx" "$db"
        [ "$outcome" = ok ] || break
        keep_best best
    done
    if [ "$outcome" != ok ]; then
        printf '%-11s %8s %9s\n' "$name" "$tables" "$outcome"
        continue
    fi
    wall_of[$name]=$best_s
    printf '%-11s %8s %9s %10s %12s\n' "$name" "$tables" "$best_s" "$best_cpu" \
        "$(awk "BEGIN { printf \"%.3f\", 1000 * $best_s / $tables }")"
done
for kind in "" -shared; do
    if [ -n "${wall_of[20k$kind]:-}" ] && [ -n "${wall_of[5k$kind]:-}" ]; then
        echo "20,000 against 5,000 tables${kind:+ (shared first 30 characters)}:" \
            "$(ratio "${wall_of[20k$kind]}" "${wall_of[5k$kind]}") times the time (linear: 4)"
    fi
done
