#!/usr/bin/env bash
# Builds the Debian package (scripts/package-deb.sh), or says what is missing to build one.
set -euo pipefail
# Whatever happens next, no package of an earlier run is left to be taken for this one's.
rm -f "$1"/dist/vantrope_* "$1"/dist/vantrope-dbgsym_*
for tool in dpkg-buildpackage dh lintian; do
    command -v "$tool" > /dev/null || {
        echo "SKIPPED: $tool is not installed (scripts/install-deps.sh package)"
        exit 77
    }
done
exec "$1/scripts/package-deb.sh"
