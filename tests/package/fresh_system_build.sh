#!/usr/bin/env bash
# Builds the package from the tree on a minimal Debian 12 system, as the README tells a new user
# to, and checks that the package and its companions come out in dist/:
#   fresh_system_build.sh SOURCE_DIR ROOT_CACHE
# (The root: fresh_root.sh.)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
source_dir=$(realpath "$1")
# shellcheck source=fresh_root.sh
source "$here/fresh_root.sh" "$2" build

enter_fresh_root
tree=/root/vantrope
echo "Copying the tree into $tree of a copy of $base"
mkdir -p "$work$tree"
# The sources as a clone has them: no build output, which here holds this very root.
tar -C "$source_dir" -c --exclude=./.git --exclude=./build --exclude='./build-*' \
    --exclude=./dist --exclude=./bench/out . | tar -C "$work$tree" -x

log=$cache/fresh-build.log
echo "scripts/install-deps.sh package && scripts/package-deb.sh (log: $log)"
if ! in_root sh -c "cd $tree && scripts/install-deps.sh package && scripts/package-deb.sh" \
    > "$log" 2>&1; then
    tail -n 40 "$log"
    fail "the package does not build from the tree on a fresh Debian 12 system"
fi
keep_fetched_packages

version=$(in_root sh -c "cd $tree && scripts/project-version.sh")
arch=$(in_root dpkg --print-architecture)
faults=0
for product in "vantrope_${version}_${arch}.deb" "vantrope-dbgsym_${version}_${arch}.deb" \
    "vantrope_${version}_${arch}.buildinfo" "vantrope_${version}_${arch}.changes"; do
    [ -f "$work$tree/dist/$product" ] || {
        echo "FAULT: dist/$product was not made"
        faults=$((faults + 1))
    }
done
[ "$faults" -eq 0 ] || fail "$faults products missing from dist/"
echo "The package builds from the tree on a fresh Debian 12 system: $(ls "$work$tree/dist")"
