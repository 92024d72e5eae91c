#!/usr/bin/env bash
# The benchmark: vantrope-export beside the other programs, see bench/compare.sh.
#   bench/run.sh [--quick] [--repeat N] [--cores N] [--timeout SECONDS] [--only LIST]
exec "$(dirname "$0")/compare.sh" "$@"
