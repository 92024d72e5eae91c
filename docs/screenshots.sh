#!/usr/bin/env bash
# Takes the README's pictures of the wizard, docs/form1.png and docs/form2.png, under a virtual
# X display at 96 dots per inch with a window manager (openbox), title bars included: the
# connection page with a typed path, and the table page of the sample database with its tables
# ticked but the last, both in the skin.
#   docs/screenshots.sh [--dark FOLDER | --language LANGUAGE FOLDER] [BUILD_FOLDER]
#                                                             (default: build)
# --dark takes them on a dark desktop palette instead (Breeze Dark, as Plasma hands it to Qt
# programs through kdeglobals), into FOLDER as form1-dark.png and form2-dark.png. --language
# takes them in one of the wizard's languages (de, fr, es, pt_BR, zh_CN: LANGUAGE as the desktop
# sets it), into FOLDER as form1-LANGUAGE.png and form2-LANGUAGE.png, to look at, not to publish.
set -euo pipefail
cd "$(dirname "$0")/.."
out=docs
suffix=
dark=
language=()
if [ "${1:-}" = --dark ]; then
    out="$2"
    suffix=-dark
    dark=1
    shift 2
elif [ "${1:-}" = --language ]; then
    out="$3"
    suffix="-$2"
    language=(-u LC_ALL -u LC_MESSAGES "LANGUAGE=$2")
    shift 3
fi
build="${1:-build}"
program="$build/bin/vantrope"
scripts/install-deps.sh build test imagemagick openbox
[ -x "$program" ] || { echo "No $program: build first (scripts/build.sh)" >&2; exit 1; }

work="$(mktemp -d)"
pids=()
cleanup() {
    for pid in "${pids[@]}"; do kill "$pid" 2> /dev/null || true; done
    rm -rf "$work"
}
trap cleanup EXIT

# Xvfb picks a free display and tells its number through the pipe.
mkfifo "$work/display"
exec 3<> "$work/display"
Xvfb -displayfd 3 -screen 0 1024x768x24 -dpi 96 -nolisten tcp > /dev/null 2>&1 &
pids+=($!)
read -r -t 10 number <&3
exec 3>&-
export DISPLAY=":$number"
openbox > /dev/null 2>&1 &
pids+=($!)
sleep 1

mkdir -p "$work/config" "$work/cache"
desktop=()
if [ -n "$dark" ]; then
    cat > "$work/config/kdeglobals" << 'EOF'
[Colors:Button]
BackgroundNormal=49,54,59
ForegroundNormal=252,252,252
[Colors:Selection]
BackgroundNormal=61,174,233
ForegroundNormal=252,252,252
[Colors:View]
BackgroundNormal=27,30,32
ForegroundNormal=252,252,252
[Colors:Window]
BackgroundNormal=42,46,50
ForegroundNormal=252,252,252
EOF
    desktop=(XDG_CURRENT_DESKTOP=KDE KDE_SESSION_VERSION=5)
fi
env "${language[@]}" "${desktop[@]}" XDG_CONFIG_HOME="$work/config" XDG_CACHE_HOME="$work/cache" \
    VANTROPE_SPREADSHEET_APP=true QT_QPA_PLATFORM=xcb "$program" > /dev/null 2>&1 &
pids+=($!)

page() {  # the visible page window
    xdotool search --sync --onlyvisible --name '^Vantrope$' | head -n 1
}
click() {  # window, x, y in the window's client area
    xdotool mousemove --window "$1" "$2" "$3" click 1
    sleep 0.3
}

form1="$(page)"
sleep 0.5
click "$form1" 276 39    # the path field
xdotool type --delay 10 "/home/ada/Documents/shop.db"
xdotool mousemove --window "$form1" 520 4   # rest the pointer on the frame, off the buttons
sleep 0.3
import -frame -window "$form1" "$out/form1$suffix.png"

click "$form1" 392 107   # "Load Sample/Example Database"
click "$form1" 268 155   # "Next >"
sleep 0.5
form2="$(page)"
click "$form2" 136 21    # "Select All"
click "$form2" 19 134    # the last table's box: one table left unticked
xdotool mousemove --window "$form2" 268 120
sleep 0.3
import -frame -window "$form2" "$out/form2$suffix.png"
echo "Wrote $out/form1$suffix.png and $out/form2$suffix.png"
