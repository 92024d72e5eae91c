#!/usr/bin/env bash
# Builds the Debian package from this tree into dist/vantrope_<version>_<arch>.deb, with its
# .changes, .buildinfo and debug symbols (vantrope-dbgsym_<version>_<arch>.deb) beside it:
#   scripts/package-deb.sh [--clean]
# The tree is copied into build/deb/vantrope-<version>/ and built there, so that the package is
# made from the sources alone and dpkg-buildpackage's files beside the tree stay under build/.
# The compiled objects are kept between runs; --clean starts from nothing.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
clean=false
[ "${1:-}" = --clean ] && clean=true

version=$(scripts/project-version.sh)
changelog_version=$(dpkg-parsechangelog -l debian/changelog -S Version)
if [ "$version" != "$changelog_version" ]; then
    echo "package-deb: CMakeLists.txt says version $version, debian/changelog says" \
        "$changelog_version; add a changelog entry for $version (dch -v $version)." >&2
    exit 1
fi
arch=$(dpkg-architecture -qDEB_HOST_ARCH)

work=$root/build/deb
tree=$work/vantrope-$version
objects=$work/objects
if $clean; then
    # The last build's objects live in its tree until the next run moves them aside.
    rm -rf "$work"
fi
mkdir -p "$work"
# Keep the objects of the last build (its CMake cache names this very tree) across the copy.
for dir in "$tree"/obj-*; do
    [ -d "$dir" ] && { rm -rf "$objects"; mv "$dir" "$objects"; }
done
rm -rf "$tree"
mkdir -p "$tree"
# What git would track, with the file times kept, so that make rebuilds only what changed.
tar -C "$root" -c --exclude=./.git --exclude=./build --exclude='./build-*' --exclude=./dist \
    --exclude=./bench/out --exclude=./sample1.xlsx --exclude=__pycache__ --exclude='*.pyc' \
    --exclude='./obj-*' --exclude=./debian/vantrope --exclude=./debian/.debhelper \
    --exclude=./debian/debhelper-build-stamp --exclude=./debian/files \
    --exclude='./debian/*.substvars' . |
    tar -C "$tree" -x
no_pre_clean=()
if [ -d "$objects" ]; then
    mv "$objects" "$tree/obj-$(dpkg-architecture -qDEB_HOST_GNU_TYPE)"
    no_pre_clean=(--no-pre-clean)
fi

echo "== Building vantrope $version for $arch"
(cd "$tree" && DEB_BUILD_OPTIONS="parallel=$(nproc) ${DEB_BUILD_OPTIONS:-}" \
    dpkg-buildpackage -us -uc -b "${no_pre_clean[@]}") > "$work/build.log" 2>&1 || {
    tail -n 60 "$work/build.log"
    echo "package-deb: dpkg-buildpackage failed; the whole log is $work/build.log" >&2
    exit 1
}

# The .changes names the other files with their checksums (the package, its debug symbols
# unless DEB_BUILD_OPTIONS ruled them out, the .buildinfo): they travel together, and nothing of
# an older build stays beside them.
changes=vantrope_${version}_${arch}.changes
mkdir -p dist
rm -f dist/vantrope_* dist/vantrope-dbgsym_*
for product in $(sed -n '/^Files:/,/^[^ ]/s/^ [^ ]* [^ ]* [^ ]* [^ ]* //p' "$work/$changes") \
    "$changes"; do
    mv "$work/$product" "dist/$product"
    echo "dist/$product"
done
