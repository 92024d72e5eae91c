# Shared by the benchmark scripts: options, building, the generated databases and timing.
# Source it from a script in bench/ after `set -euo pipefail`, with the script's arguments.
#   --quick        only the smallest case (100k)
#   --repeat N     runs per program, the best counts (default 3, or BENCH_REPEAT)
#   --cores N      run every program on CPUs 0 to N-1 only (taskset)
#   --timeout S    seconds a program may take before it is stopped (default 300)
#   --only LIST    only these programs (comma-separated names, for the scripts that choose)
# Environment: BENCH_BUILD_DIR (default build).
cd "$(dirname "${BASH_SOURCE[0]}")/.."

quick=false
repeat=${BENCH_REPEAT:-3}
cores=""
time_limit=300
only=""
bench_usage() {
    echo "usage: $0 [--quick] [--repeat N] [--cores N] [--timeout SECONDS] [--only LIST]" >&2
    exit 2
}
while [ $# -gt 0 ]; do
    case "$1" in
        --quick) quick=true ;;
        --repeat) repeat=${2:?}; shift ;;
        --cores) cores=${2:?}; shift ;;
        --timeout) time_limit=${2:?}; shift ;;
        --only) only=${2:?}; shift ;;
        *) bench_usage ;;
    esac
    shift
done
[[ "$repeat" =~ ^[1-9][0-9]*$ && "$time_limit" =~ ^[1-9][0-9]*$ ]] || bench_usage
pin=()
if [ -n "$cores" ]; then
    [[ "$cores" =~ ^[1-9][0-9]*$ ]] && [ "$cores" -le "$(nproc)" ] || bench_usage
    pin=(taskset -c "0-$((cores - 1))")
fi

build=${BENCH_BUILD_DIR:-build}
out=bench/out
mkdir -p "$out"
generator="$build/bench-bin/vantrope_bench_make_db"
exporter="$build/bin/vantrope-export"

# name tables rows-per-table [kind]: the generator's kinds, "orders" unless given.
cases=("100k 1 100000" "1m 1 1000000" "20x50k 20 50000" "mixed 10 50000 mixed")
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
    local name=$1 tables=$2 rows=$3 kind=${4:-orders}
    db="$out/$name.db3"
    if [ ! -f "$db" ] || [ "$generator" -nt "$db" ]; then
        echo "Generating $db ($tables x $rows rows x 10 columns, $kind)"
        "$generator" "$db" "$tables" "$rows" "$kind" "$kind"
    fi
}

# Runs a command once, pinned to the chosen cores and stopped after the time limit; sets
# seconds (wall), cpu (user + system), peak_kb and outcome (ok, timeout or failed).
measure() {
    local status=0
    "${pin[@]}" /usr/bin/time -f "%e %U %S %M" -o "$out/time.txt" \
        timeout --kill-after=10 "$time_limit" "$@" > "$out/stdout.txt" 2> "$out/stderr.txt" || status=$?
    outcome=ok
    if [ "$status" -eq 124 ] || [ "$status" -eq 137 ]; then
        outcome=timeout
    elif [ "$status" -ne 0 ]; then
        outcome=failed
        echo "failed ($status): $*" >&2
        tail -n 5 "$out/stderr.txt" >&2
    fi
    local user system
    # time puts a line about a non-zero exit status first.
    read -r seconds user system peak_kb < <(tail -n 1 "$out/time.txt")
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
