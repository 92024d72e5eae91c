#!/usr/bin/env bash
# Debian's package checker on the built package: errors fail, warnings are shown.
#   run_lintian.sh PACKAGE.deb
set -euo pipefail
command -v lintian > /dev/null || {
    echo "SKIPPED: lintian is not installed (scripts/install-deps.sh package)"
    exit 77
}
[ -f "$1" ] || {
    echo "SKIPPED: there is no package $1 to check"
    exit 77
}
lintian --fail-on error --info "$1"
echo "lintian found no error in $(basename "$1")"
