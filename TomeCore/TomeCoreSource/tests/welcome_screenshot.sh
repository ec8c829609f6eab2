#!/usr/bin/env bash
# Under Xvfb with a window manager: the program, started by the README's run command,
# shows the welcome screen (900 x 550 splash, title "Folimor") and quits with 0 when its
# window is closed. Usage: welcome_screenshot.sh <program> <source folder> <output folder>
set -euo pipefail
program=$1 source=$2 out=$3
mkdir -p "$out"
user=$(mktemp -d)
trap 'rm -rf "$user"' EXIT
export USERPROFILE="$user" FOLIMOR_PREBUILT="$program" OUT="$out" SOURCE="$source"
unset QT_QPA_PLATFORM
# The sanitizer options of program sessions.
source "$SOURCE/TomeCore/TomeCoreSource/tests/xvfb_session.sh"

xvfb-run -a -s "-screen 0 1280x1024x24" bash -c '
set -euo pipefail
openbox >/dev/null 2>&1 &
wm=$!
"$SOURCE/scripts/run" > "$OUT/program.log" 2>&1 &
app=$!
stop() { kill "$app" "$wm" 2>/dev/null || true; }
trap stop EXIT
win=$(timeout 30 xdotool search --sync --onlyvisible --name "^Folimor$" | head -1)
[ -n "$win" ] || { echo "no Folimor window"; exit 1; }
sleep 1
eval "$(xdotool getwindowgeometry --shell "$win")"
echo "window $WIDTH x $HEIGHT at $X,$Y"
[ "$WIDTH" -eq 900 ] || { echo "width $WIDTH, not 900"; exit 1; }
[ "$HEIGHT" -ge 550 ] || { echo "height $HEIGHT below 550"; exit 1; }
import -window root "$OUT/welcome.png"
# Left of the title, half-way down: the splash'\''s blue-grey, not the root'\''s black or
# an empty window'\''s grey.
pixel=$(convert "$OUT/welcome.png" -format "%[fx:int(255*p{$((X + 30)),$((Y + HEIGHT / 2))}.r)] %[fx:int(255*p{$((X + 30)),$((Y + HEIGHT / 2))}.b)]" info:)
read -r red blue <<< "$pixel"
echo "splash pixel red $red blue $blue"
[ "$blue" -gt $((red + 20)) ] || { echo "no splash picture in the window"; exit 1; }
xdotool windowactivate --sync "$win" key --clearmodifiers alt+F4
for _ in $(seq 1 100); do kill -0 "$app" 2>/dev/null || break; sleep 0.1; done
if kill -0 "$app" 2>/dev/null; then echo "the program did not quit"; exit 1; fi
trap - EXIT
rc=0; wait "$app" || rc=$?
kill "$wm" 2>/dev/null || true
echo "exit code $rc"
[ "$rc" -eq 0 ]
'
