# Shared by the benchmark scripts: options, building, the generated databases and timing.
# Source it from a script in bench/ after `set -euo pipefail`.
#   [--quick]  only the smallest case
# Environment: BENCH_BUILD_DIR (default build), BENCH_REPEAT (runs per program, best counts;
# default 3).
cd "$(dirname "${BASH_SOURCE[0]}")/.."

quick=false
[ "${1:-}" = "--quick" ] && quick=true
build=${BENCH_BUILD_DIR:-build}
repeat=${BENCH_REPEAT:-3}
out=bench/out
mkdir -p "$out"
generator="$build/bench-bin/vantrope_bench_make_db"
exporter="$build/bin/vantrope-export"

# name tables rows-per-table
cases=("100k 1 100000" "1m 1 1000000" "20x50k 20 50000")
$quick && cases=("100k 1 100000")

# Configures and builds the given targets; logs go to bench/out/<log>-*.log.
build_targets() {
    local log=$1
    shift
    scripts/install-deps.sh build bench
    cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo > "$out/$log-configure.log" 2>&1 || {
        cat "$out/$log-configure.log"
        exit 1
    }
    cmake --build "$build" --parallel "$(nproc)" --target vantrope_bench_make_db "$@" \
        > "$out/$log-build.log" 2>&1 || {
        tail -n 40 "$out/$log-build.log"
        exit 1
    }
}

# Makes bench/out/<name>.db3 unless it is there and newer than the generator; sets db.
ensure_database() {
    local name=$1 tables=$2 rows=$3
    db="$out/$name.db3"
    if [ ! -f "$db" ] || [ "$generator" -nt "$db" ]; then
        echo "Generating $db ($tables x $rows rows x 10 columns)"
        "$generator" "$db" "$tables" "$rows"
    fi
}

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

# Keeps the best wall and CPU time and the highest peak memory of one program under prefix:
# the best run is the one least disturbed by other work on the machine.
keep_best() {
    local prefix=$1
    local -n wall=${prefix}_s used=${prefix}_cpu peak=${prefix}_kb
    if [ -z "$wall" ] || awk "BEGIN { exit !($seconds < $wall) }"; then wall=$seconds; fi
    if [ -z "$used" ] || awk "BEGIN { exit !($cpu < $used) }"; then used=$cpu; fi
    if [ -z "$peak" ] || [ "$peak_kb" -gt "$peak" ]; then peak=$peak_kb; fi
}

ratio() { awk "BEGIN { printf \"%.2f\", $1 / $2 }"; }
megabytes() { awk "BEGIN { printf \"%.1f\", $1 / 1024 }"; }
