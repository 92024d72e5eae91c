#!/usr/bin/env bash
# Prints the version of the project, as the top-level CMakeLists.txt declares it: the one place
# it is set (the programs, the package and the software-centre metadata take it from there).
set -euo pipefail
cd "$(dirname "$0")/.."
version=$(sed -n 's/^project(Vantrope VERSION \([0-9][0-9.]*\)[ )].*/\1/p' CMakeLists.txt)
if [ -z "$version" ]; then
    echo "project-version: no 'project(Vantrope VERSION x.y.z ...)' line in CMakeLists.txt" >&2
    exit 1
fi
echo "$version"
