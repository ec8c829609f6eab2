#!/usr/bin/env bash
# Under Xvfb with a window manager, the program started with one argument: a PDF becomes a
# new book in the editor, its first page on show; a file named .pdf that is no PDF, and a
# junk project manifest, are each refused with a message whose OK leads to the welcome
# screen, from which the program quits with 0.
# Usage: command_line_open.sh <program> <source folder> <output folder>
set -euo pipefail
program=$1 source=$2 out=$3
rm -rf "$out"
mkdir -p "$out"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/user" "$work/files"
printf '%%%%MediaBox 0 0 310 200\n%%%%Font F1 Helvetica\nBT /F1 24 Tf 20 100 Td (Page 1) Tj ET\n' > "$work/page.txt"
mutool create -o "$work/files/Atlas.pdf" "$work/page.txt"
echo "a text, not a PDF" > "$work/files/Notes.pdf"
echo "{ not json" > "$work/files/Junk.tomeb"
export FOLIMOR_PREBUILT="$program" SOURCE="$source" WORK="$work"
unset QT_QPA_PLATFORM

# Usage: session <name> <argument> <script run in the session>
session() {
  mkdir -p "$out/$1"
  rm -rf "$work/user" && mkdir -p "$work/user"
  echo "session $1"
  USERPROFILE="$work/user" OUT="$out/$1" ARGUMENT="$2" xvfb-run -a -s "-screen 0 1280x1024x24" bash -c '
set -euo pipefail
source "$SOURCE/TomeCore/TomeCoreSource/tests/xvfb_session.sh"
start_program "$ARGUMENT"
'"$3"
}

# The editor fills the screen, unlike the welcome window; the page lies in the middle of
# the document pane, white on the pane'\''s grey.
session pdf "$work/files/Atlas.pdf" '
editor=$(MIN=1000 window Folimor) || { echo "no editor for the PDF"; exit 1; }
# The page view draws on its own render thread: its first frame is waited for.
for try in $(seq 60); do
  read -r red green blue <<< "$(pixel 640 560)"
  [ "$red" -gt 240 ] && [ "$blue" -gt 240 ] && break
  sleep 0.5
done
import -window root "$OUT/editor.png"
echo "page pixel $red $green $blue"
[ "$red" -gt 240 ] && [ "$blue" -gt 240 ] || { echo "no page on show"; exit 1; }
'

for refused in Notes.pdf Junk.tomeb; do
  session "$refused" "$work/files/$refused" '
box=$(MIN=0 MAX=599 window Folimor) || { echo "no message"; exit 1; }
import -window root "$OUT/message.png"
welcome=$(press Folimor "$box" "$box" Return) || { echo "no welcome window after the message"; exit 1; }
[ "$(width "$welcome")" -lt 1000 ] || { echo "the editor, not the welcome window"; exit 1; }
sleep 1
quit_from "$welcome"
'
done
