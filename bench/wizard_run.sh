#!/usr/bin/env bash
# The wizard's export ("Finish", with its progress bar and the page kept live) beside
# vantrope-export on the same databases, see bench/compare.sh. Target: the wizard's Finish at
# most 1.1 x vantrope-export's time.
#   bench/wizard_run.sh [--quick] [--repeat N] [--cores N] [--timeout SECONDS]
exec "$(dirname "$0")/compare.sh" --only vantrope,wizard "$@"
