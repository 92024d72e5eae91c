#!/usr/bin/env bash
# Runs one fuzz target over a copy of its seed corpus for a bounded time:
#   run_fuzz.sh TARGET SEEDS ARTIFACTS [libFuzzer options ...]
# FUZZ_SECONDS sets the time (default 60 when CI=true, else 10). The corpus in the tree stays
# as it is; what the run finds interesting goes into the copy and is thrown away.
set -euo pipefail
target=$1
seeds=$2
artifacts=$3
shift 3
source "$(dirname "$0")/../sanitize/options.sh"

if [ -z "${FUZZ_SECONDS:-}" ]; then
    FUZZ_SECONDS=10
    [ "${CI:-}" = true ] && FUZZ_SECONDS=60
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/corpus" "$artifacts"
cp -R "$seeds/." "$work/corpus/"

status=0
"$target" -max_total_time="$FUZZ_SECONDS" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 \
    -artifact_prefix="$artifacts/" "$@" "$work/corpus" > "$work/log" 2>&1 || status=$?
if [ "$status" -ne 0 ]; then
    cat "$work/log"
    echo
    reproducer=$(sed -n 's/.*Test unit written to \(.*\)$/\1/p' "$work/log" | tail -n 1)
    if [ -n "$reproducer" ]; then
        echo "FAILED: reproducer kept in $reproducer"
        echo "Replay it with: $target $reproducer"
    else
        echo "FAILED with status $status (no reproducer written)"
    fi
    exit 1
fi
grep -E '^(#[0-9]+ *DONE|stat::number_of_executed_units|stat::peak_rss_mb)' "$work/log" || true
