#!/usr/bin/env bash
# Debian's package checker on the built package, as an upload's checks see it (the .changes and
# all it names: the package, its debug symbols, the .buildinfo): errors fail, warnings are shown.
#   run_lintian.sh PACKAGE.changes
set -euo pipefail
command -v lintian > /dev/null || {
    echo "SKIPPED: lintian is not installed (scripts/install-deps.sh package)"
    exit 77
}
[ -f "$1" ] || {
    echo "SKIPPED: there is no $1 to check"
    exit 77
}
lintian --fail-on error --info "$1"
echo "lintian found no error in $(basename "$1")"
