#!/usr/bin/env bash
# Installs the package with apt into a minimal Debian 12 system and checks that it works there:
#   fresh_system_check.sh PACKAGE.deb ROOT_CACHE APP_ID
# The minimal root (debootstrap --variant=minbase, from this machine's own Debian archive) is
# made once under ROOT_CACHE/base and kept, with the packages apt fetched for it; every run
# installs into a fresh copy of it, so that nothing a former run installed is taken for granted.
# Exits 77 (skipped), saying why, when the root cannot be made or the archive is not reachable.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
deb=$(realpath -m "$1")
cache=$(realpath -m "$2")
app_id=$3
release=bookworm
base=$cache/base
work=$cache/work

skip() {
    echo "SKIPPED: $*"
    exit 77
}
fail() {
    echo "FAILED: $*"
    exit 1
}

[ "$(id -u)" -eq 0 ] || skip "making and entering a Debian root needs root (debootstrap, chroot)"
command -v debootstrap > /dev/null ||
    skip "debootstrap is not installed (scripts/install-deps.sh package)"
[ -f "$deb" ] || skip "there is no package $deb to install (scripts/package-deb.sh makes it)"

# Never follow a mount into the host: unmount first, and remove on this file system only.
remove_work() {
    if [ -d "$work" ]; then
        umount "$work/proc" 2> /dev/null || true
        rm -rf --one-file-system "$work"
    fi
}
trap remove_work EXIT
remove_work
mkdir -p "$cache"

in_root() {
    chroot "$work" /usr/bin/env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin HOME=/root LC_ALL=C.UTF-8 \
        DEBIAN_FRONTEND=noninteractive ${http_proxy:+http_proxy=$http_proxy} \
        ${https_proxy:+https_proxy=$https_proxy} "$@"
}

if [ ! -f "$base/.complete" ]; then
    rm -rf --one-file-system "$base"
    sources=$cache/debian.sources
    mirror_and_keyring=$(/usr/bin/python3 "$here/debian_mirror.py" "$release" "$sources") ||
        skip "this machine's apt sources name no Debian '$release' archive to make a root from"
    mirror=$(sed -n 1p <<< "$mirror_and_keyring")
    keyring=$(sed -n 2p <<< "$mirror_and_keyring")
    echo "Making a minimal Debian 12 root in $base from $mirror"
    if ! debootstrap --variant=minbase ${keyring:+--keyring="$keyring"} "$release" "$base" \
        "$mirror" > "$cache/debootstrap.log" 2>&1; then
        tail -n 15 "$cache/debootstrap.log"
        rm -rf --one-file-system "$base"
        skip "could not make a Debian 12 root: is the package archive reachable?" \
            "(log: $cache/debootstrap.log)"
    fi
    # The root fetches from the same archive as this machine, signed by the same keys.
    rm -f "$base/etc/apt/sources.list"
    cp "$sources" "$base/etc/apt/sources.list.d/debian.sources"
    sed -n 's/^Signed-By: *//p' "$sources" | sort -u | while read -r key; do
        [ -f "$base$key" ] || { mkdir -p "$(dirname "$base$key")"; cp "$key" "$base$key"; }
    done
    # A frozen snapshot of the archive carries a Release file past its date; when this machine
    # accepts that, so must the root.
    if [ "$(apt-config dump --format '%v' Acquire::Check-Valid-Until)" = false ]; then
        echo 'Acquire::Check-Valid-Until "false";' > "$base/etc/apt/apt.conf.d/50check-valid-until"
    fi
    touch "$base/.complete"
fi

echo "Installing $(basename "$deb") into a copy of $base"
cp -a "$base" "$work"
# Some maintainer scripts read /proc; apt and dpkg do without it where mounting is not allowed.
mount -t proc proc "$work/proc" 2> /dev/null ||
    echo "NOTE: /proc could not be mounted in the root; installing without it"
cp "$deb" "$work/tmp/"
in_root apt-get update -qq > "$cache/apt-update.log" 2>&1 || {
    cat "$cache/apt-update.log"
    skip "apt-get update failed in the root: is the package archive reachable?"
}
if ! in_root apt-get install -y -q --no-install-recommends "/tmp/$(basename "$deb")" \
    > "$cache/apt-install.log" 2>&1; then
    tail -n 30 "$cache/apt-install.log"
    fail "apt-get install ./$(basename "$deb") failed in a fresh Debian 12 root"
fi
echo "Installed with $(grep -c '^Setting up' "$cache/apt-install.log") packages in all"
# What apt fetched stays with the cached root, for the next run.
cp -n "$work"/var/cache/apt/archives/*.deb "$base/var/cache/apt/archives/" 2> /dev/null || true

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
for file in Samples/sample1.db3 x/o.cjs HAND-M.CUR; do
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
