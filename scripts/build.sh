#!/usr/bin/env bash
# Configures and builds with every core (extra arguments go to cmake's configure step):
#   scripts/build.sh [cmake options]             the normal build, into build/
#   scripts/build.sh --sanitize [cmake options]  clang with AddressSanitizer, UndefinedBehavior-
#                                                Sanitizer and the fuzz targets, into build-sanitize/
set -euo pipefail
cd "$(dirname "$0")/.."
dir=build
configure=(-DCMAKE_BUILD_TYPE=RelWithDebInfo)
if [ "${1:-}" = --sanitize ]; then
    shift
    dir=build-sanitize
    configure+=(-DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DVANTROPE_FUZZ=ON)
fi
mkdir -p "$dir"
cmake -S . -B "$dir" "${configure[@]}" "$@" > "$dir/configure.log" 2>&1 || {
    cat "$dir/configure.log"
    exit 1
}
cmake --build "$dir" --parallel "$(nproc)"
