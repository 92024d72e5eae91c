#!/usr/bin/env bash
# Installs the Debian packages that a purpose needs and that are missing.
#   scripts/install-deps.sh build|test|run|bench|fuzz|package
set -euo pipefail

# qt6-l10n-tools: lrelease, which makes the wizard's translations, and lupdate.
build_packages=(cmake g++ make pkg-config qt6-base-dev qt6-l10n-tools libsqlite3-dev zlib1g-dev
    libisal-dev)
# libreoffice-calc: every workbook the tests make must open in another spreadsheet program, and
# gnumeric (ssconvert) shows them as a second one does; libxml2-utils (xmllint): every part of
# them must be valid against the schemas. fonts-crosextra-carlito: the workbook font's metrics
# (Calibri's), by which the columns are fitted, for the spreadsheet programs here too.
# man-db, bash-completion, desktop-file-utils, appstream: the checks of the manual pages, the
# completion, the desktop entry and the software-centre entry. unzip: a second reader of the
# zip container. dbus, at-spi2-core, python3-pyatspi, gir1.2-atspi-2.0: the pages as a screen
# reader finds them, over a private accessibility bus. openbox: Gnumeric's dialogs as a user
# sees them, under a window manager. qt6-translations-l10n: Qt's own texts in the wizard's
# languages; fonts-wqy-microhei: a font with the Chinese translation's characters.
# python3-xlsxwriter: one of the other programs whose workbooks the tests add sheets to.
test_packages=(python3 python3-openpyxl python3-xlsxwriter xvfb xauth xdotool x11-utils
    fonts-liberation fonts-crosextra-carlito libreoffice-calc gnumeric libxml2-utils man-db
    bash-completion desktop-file-utils appstream unzip dbus at-spi2-core python3-pyatspi
    gir1.2-atspi-2.0 openbox qt6-translations-l10n fonts-wqy-microhei)
run_packages=(fonts-liberation fonts-crosextra-carlito)
# python3-xlsxwriter, python3-pandas: the Python programs that vantrope-export is compared with;
# python3-openpyxl reads every workbook back.
bench_packages=(time libxlsxwriter-dev python3-xlsxwriter python3-pandas python3-openpyxl)
# clang with its sanitizer and libFuzzer runtimes, and llvm-symbolizer for readable reports.
fuzz_packages=(clang libclang-rt-14-dev llvm)
# Debian's package tools (the build's own packages come with "build"), and debootstrap for the
# check on a fresh Debian system. build-essential is only recommended by dpkg-dev, which
# --no-install-recommends leaves out, and dpkg-buildpackage refuses to build without it.
package_packages=(build-essential debhelper devscripts dpkg-dev lintian debootstrap)

wanted=("${build_packages[@]}")
for purpose in "$@"; do
    case "$purpose" in
        build) ;;
        test) wanted+=("${test_packages[@]}") ;;
        run) wanted+=("${run_packages[@]}") ;;
        bench) wanted+=("${bench_packages[@]}") ;;
        fuzz) wanted+=("${fuzz_packages[@]}") ;;
        package) wanted+=("${package_packages[@]}") ;;
        *) wanted+=("$purpose") ;;
    esac
done

missing=()
for package in "${wanted[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed'; then
        missing+=("$package")
    fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "Installing: ${missing[*]}"
sudo=()
[ "$(id -u)" -eq 0 ] || sudo=(sudo)
export DEBIAN_FRONTEND=noninteractive
"${sudo[@]}" apt-get update -qq
"${sudo[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
