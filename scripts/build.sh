#!/usr/bin/env bash
# Configures and builds with every core (extra arguments go to cmake's configure step):
#   scripts/build.sh [cmake options]             the normal build, into build/
#   scripts/build.sh --sanitize [cmake options]  clang with AddressSanitizer, UndefinedBehavior-
#                                                Sanitizer and the fuzz targets, into build-sanitize/
#   scripts/build.sh --tsan TARGET...            clang with ThreadSanitizer, into build-tsan/, only
#                                                the targets named
set -euo pipefail
cd "$(dirname "$0")/.."
dir=build
configure=(-DCMAKE_BUILD_TYPE=RelWithDebInfo)
targets=()
if [ "${1:-}" = --sanitize ]; then
    shift
    dir=build-sanitize
    configure+=(-DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DVANTROPE_FUZZ=ON)
elif [ "${1:-}" = --tsan ]; then
    shift
    dir=build-tsan
    configure+=(-DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DVANTROPE_TSAN=ON)
    for target in "$@"; do targets+=(--target "$target"); done
    set --
fi
mkdir -p "$dir"
cmake -S . -B "$dir" "${configure[@]}" "$@" > "$dir/configure.log" 2>&1 || {
    cat "$dir/configure.log"
    exit 1
}
cmake --build "$dir" --parallel "$(nproc)" "${targets[@]}"
