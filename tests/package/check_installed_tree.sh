#!/usr/bin/env bash
# Installs the build into a scratch folder as a package would (prefix /usr) and validates what
# the desktop reads there: the desktop entry, and the software-centre entry together with the
# desktop entry it launches; and that each language of the wizard's translations is installed
# beside the program and spoken by both entries too.
#   check_installed_tree.sh BUILD_DIR APP_ID
set -euo pipefail
build=$1
app_id=$2
for tool in desktop-file-validate appstreamcli; do
    command -v "$tool" > /dev/null || {
        echo "SKIPPED: $tool is not installed (scripts/install-deps.sh test)"
        exit 77
    }
done
tree=$(mktemp -d)
trap 'rm -rf "$tree"' EXIT
DESTDIR=$tree cmake --install "$build" --prefix /usr > "$tree.log" 2>&1 || {
    cat "$tree.log"
    rm -f "$tree.log"
    exit 1
}
rm -f "$tree.log"
status=0
desktop-file-validate "$tree/usr/share/applications/$app_id.desktop" || status=1
appstreamcli validate --no-net --pedantic "$tree/usr/share/metainfo/$app_id.metainfo.xml" ||
    status=1
appstreamcli validate-tree --no-net "$tree" || status=1
source_dir=$(cd "$(dirname "$0")/../.." && pwd)
program_folder=$(dirname "$(readlink -f "$tree/usr/bin/vantrope")")
for ts in "$source_dir"/translations/vantrope_*.ts; do
    language=$(basename "$ts" .ts)
    language=${language#vantrope_}
    [ -f "$program_folder/translations/vantrope_$language.qm" ] || {
        echo "FAULT: no translation vantrope_$language.qm beside the installed program"
        status=1
    }
    for key in Name GenericName Comment Keywords; do
        grep -q "^$key\[$language\]=" "$tree/usr/share/applications/$app_id.desktop" || {
            echo "FAULT: the desktop entry has no $key[$language]"
            status=1
        }
    done
    for element in summary p li caption; do
        grep -q "<$element xml:lang=\"$language\">" "$tree/usr/share/metainfo/$app_id.metainfo.xml" || {
            echo "FAULT: the software-centre entry has no $element in $language"
            status=1
        }
    done
done
exit $status
