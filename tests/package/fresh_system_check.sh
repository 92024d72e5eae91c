#!/usr/bin/env bash
# Installs the package with apt into a minimal Debian 12 system and checks that it works there:
#   fresh_system_check.sh PACKAGE.deb ROOT_CACHE APP_ID
# (The root: fresh_root.sh.) Exits 77 (skipped), saying why, when there is no package to install.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
deb=$(realpath -m "$1")
app_id=$3
# shellcheck source=fresh_root.sh
source "$here/fresh_root.sh" "$2" install
[ -f "$deb" ] || skip "there is no package $deb to install (scripts/package-deb.sh makes it)"

enter_fresh_root
echo "Installing $(basename "$deb") into a copy of $base"
cp "$deb" "$work/tmp/"
if ! in_root apt-get install -y -q --no-install-recommends "/tmp/$(basename "$deb")" \
    > "$cache/apt-install.log" 2>&1; then
    tail -n 30 "$cache/apt-install.log"
    fail "apt-get install ./$(basename "$deb") failed in a fresh Debian 12 root"
fi
echo "Installed with $(grep -c '^Setting up' "$cache/apt-install.log") packages in all"
keep_fetched_packages

faults=0
fault() {
    echo "FAULT: $*"
    faults=$((faults + 1))
}

version=$(dpkg-deb -f "$deb" Version)
for program in vantrope vantrope-export; do
    [ "$(in_root sh -c "command -v $program")" = "/usr/bin/$program" ] ||
        fault "$program is not on PATH as /usr/bin/$program"
done
[ "$(in_root vantrope-export --version)" = "vantrope-export $version" ] ||
    fault "vantrope-export --version does not say $version"
# The wizard answers --version without a display; should it start instead, it is stopped.
wizard_version=$(in_root timeout 20 vantrope --version 2> /dev/null || true)
[ "$wizard_version" = "vantrope $version" ] ||
    fault "vantrope --version says \"$wizard_version\", not \"vantrope $version\""

program=$(in_root readlink -f /usr/bin/vantrope)
folder=$(dirname "$program")
[ -x "$work$program" ] || fault "/usr/bin/vantrope leads to no program ($program)"
translations=()
for ts in "$here"/../../translations/vantrope_*.ts; do
    translations+=("translations/$(basename "$ts" .ts).qm")
done
for file in Samples/sample1.db3 x/o.cjs HAND-M.CUR "${translations[@]}"; do
    [ -f "$work$folder/$file" ] || fault "$folder/$file is missing beside the program"
done

entry=/usr/share/applications/$app_id.desktop
if [ -f "$work$entry" ]; then
    exec_program=$(sed -n 's/^Exec=\([^ ]*\).*/\1/p' "$work$entry")
    [ -n "$(in_root sh -c "command -v '$exec_program'")" ] ||
        fault "$entry starts \"$exec_program\", which is not on PATH"
    icon=$(sed -n 's/^Icon=//p' "$work$entry")
    for size in 32x32 48x48 128x128 256x256; do
        [ -f "$work/usr/share/icons/hicolor/$size/apps/$icon.png" ] ||
            fault "no $size icon $icon.png in the hicolor theme"
    done
    [ -f "$work/usr/share/icons/hicolor/scalable/apps/$icon.svg" ] ||
        fault "no scalable icon $icon.svg in the hicolor theme"
else
    fault "no desktop entry $entry"
fi
for file in "/usr/share/metainfo/$app_id.metainfo.xml" /usr/share/man/man1/vantrope.1.gz \
    /usr/share/man/man1/vantrope-export.1.gz /usr/share/bash-completion/completions/vantrope-export; do
    [ -f "$work$file" ] || fault "$file is missing"
done

if in_root vantrope-export -q -o /tmp/sample1.xlsx "$folder/Samples/sample1.db3"; then
    /usr/bin/python3 "$here/check_workbook.py" "$work/tmp/sample1.xlsx" \
        "$work$folder/Samples/sample1.db3" || fault "the workbook does not hold the sample"
else
    fault "vantrope-export -o /tmp/sample1.xlsx on the sample failed (exit status $?)"
fi

[ "$faults" -eq 0 ] || fail "$faults faults in the installed package"
echo "The package installs and works on a fresh Debian 12 system"
