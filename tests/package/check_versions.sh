#!/usr/bin/env bash
# The version and its day are set once, in CMakeLists.txt; debian/changelog must carry the same,
# and the programs and their manual pages must say it.
#   check_versions.sh SOURCE_DIR VERSION RELEASE_DATE PROGRAM_FOLDER MAN_PAGE_FOLDER
set -euo pipefail
changelog=$1/debian/changelog
version=$2
date=$3
faults=0
top=$(sed -n '1s/^vantrope (\([^)]*\)).*/\1/p' "$changelog")
[ "$top" = "$version" ] || {
    echo "debian/changelog starts with version '$top', CMakeLists.txt says $version"
    faults=1
}
stamp=$(sed -n '0,/^ -- /s/^ -- .*>  //p' "$changelog")
[ "$(date -u -d "$stamp" +%F)" = "$date" ] || {
    echo "debian/changelog dates $version '$stamp', CMakeLists.txt says $date"
    faults=1
}
said=$("$4/vantrope-export" --version)
[ "$said" = "vantrope-export $version" ] || {
    echo "vantrope-export --version says '$said'"
    faults=1
}
for page in "$5"/vantrope.1 "$5"/vantrope-export.1; do
    # .TH TITLE SECTION "DATE" "SOURCE" "MANUAL"
    heading=$(sed -n '1{s/^\.TH [^ ]* [^ ]* //p}' "$page")
    [ "$heading" = "\"$date\" \"Vantrope $version\" \"User Commands\"" ] || {
        echo "$(basename "$page") is headed '$heading', not of Vantrope $version of $date"
        faults=1
    }
done
[ "$faults" -eq 0 ] && echo "Version $version of $date everywhere"
exit $faults
