#!/usr/bin/env bash
# Renders assets/icons/vantrope.svg into the committed PNGs (32, 48, 128 and 256 pixels).
# Run it after changing the SVG:  assets/icons/render-icons.sh [BUILD_FOLDER]
set -euo pipefail
cd "$(dirname "$0")/../.."
build="${1:-build-icons}"
cmake -S . -B "$build" > /dev/null
cmake --build "$build" --target vantrope_render_icons > /dev/null
QT_QPA_PLATFORM=offscreen "$build/assets/vantrope_render_icons" assets/icons/vantrope.svg assets/icons
ls -l assets/icons/*.png
