# A minimal Debian 12 system to try the package in, for the fresh-system checks to source:
#   source fresh_root.sh ROOT_CACHE NAME
# The root (debootstrap --variant=minbase, from this machine's own Debian archive) is made once
# under ROOT_CACHE/base and kept, with the packages apt fetched for it; enter_fresh_root copies
# it to ROOT_CACHE/NAME, so that nothing a former run installed is taken for granted, and the
# copy goes again when the checking script ends. Skips (exit 77), saying why, when the root
# cannot be made or the archive is not reachable.
fresh_root_here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
cache=$(realpath -m "$1")
base=$cache/base
work=$cache/$2
release=bookworm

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

# Never follow a mount into the host: unmount first, and remove on this file system only.
remove_work() {
    if [ -d "$work" ]; then
        umount "$work/proc" 2> /dev/null || true
        rm -rf --one-file-system "$work"
    fi
}
trap remove_work EXIT

in_root() {
    chroot "$work" /usr/bin/env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin HOME=/root LC_ALL=C.UTF-8 \
        DEBIAN_FRONTEND=noninteractive ${http_proxy:+http_proxy=$http_proxy} \
        ${https_proxy:+https_proxy=$https_proxy} "$@"
}

make_base() {
    [ -f "$base/.complete" ] && return
    rm -rf --one-file-system "$base"
    local sources=$cache/debian.sources mirror_and_keyring mirror keyring
    mirror_and_keyring=$(/usr/bin/python3 "$fresh_root_here/debian_mirror.py" "$release" \
        "$sources") ||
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
}

# A new copy of the root in $work, its package lists brought up to date.
enter_fresh_root() {
    remove_work
    mkdir -p "$cache"
    make_base
    cp -a "$base" "$work"
    # Some maintainer scripts read /proc; apt and dpkg do without it where mounting is not allowed.
    mount -t proc proc "$work/proc" 2> /dev/null ||
        echo "NOTE: /proc could not be mounted in the root; going on without it"
    in_root apt-get update -qq > "$work.apt-update.log" 2>&1 || {
        cat "$work.apt-update.log"
        skip "apt-get update failed in the root: is the package archive reachable?"
    }
}

# What apt fetched stays with the cached root, for the next run.
keep_fetched_packages() {
    cp -n "$work"/var/cache/apt/archives/*.deb "$base/var/cache/apt/archives/" 2> /dev/null || true
}
