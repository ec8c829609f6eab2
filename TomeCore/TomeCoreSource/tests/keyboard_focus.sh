#!/usr/bin/env bash
# Under Xvfb with a window manager, with every core kept busy, through the keyboard only and
# each key sent once: a new book from a three-page PDF takes Ctrl+Shift+S at once, with no
# click into the editor; after the Save As, Delete deletes the selected page, and the book
# closed and saved from the save question holds two of the PDF's pages.
# Usage: keyboard_focus.sh <program> <project_pages> <source folder> <output folder>
set -euo pipefail
program=$1 pages=$2 source=$3 out=$4
rm -rf "$out"
mkdir -p "$out"
work=$(mktemp -d)
busy=()
stop_busy() { for pid in ${busy[@]+"${busy[@]}"}; do kill "$pid" 2>/dev/null || true; done; }
trap 'stop_busy; rm -rf "$work"' EXIT
mkdir -p "$work/user" "$work/pdfs" "$work/books"
for width in 310 220 400; do
  printf '%%%%MediaBox 0 0 %s 200\n%%%%Font F1 Helvetica\nBT /F1 24 Tf 20 100 Td (Page %s) Tj ET\n' \
    "$width" "$width" > "$work/page$width.txt"
done
mutool create -o "$work/pdfs/Atlas.pdf" "$work/page310.txt" "$work/page220.txt" "$work/page400.txt"
for _ in $(seq "$(nproc)"); do
  bash -c 'while :; do :; done' &
  busy+=($!)
done
export USERPROFILE="$work/user" FOLIMOR_PREBUILT="$program" OUT="$out" SOURCE="$source" WORK="$work"
unset QT_QPA_PLATFORM

xvfb-run -a -s "-screen 0 1280x1024x24" bash -c '
set -euo pipefail
source "$SOURCE/TomeCore/TomeCoreSource/tests/xvfb_session.sh"
start_program "$WORK/pdfs/Atlas.pdf"
editor=$(MIN=1000 window Folimor) || fail "no editor after the conversion"
dialog=$(press "Save the Book As" "" "$editor" ctrl+shift+s) || fail "no save-as dialog without a click"
answer "$dialog" "$WORK/books/Atlas"
saved=$(window "Atlas - Folimor") || fail "no title after save as"
keys "$saved" Delete
# A deleted page leaves the book unsaved: closing it asks, and Return saves it.
box=$(MIN=0 press Folimor "$saved" "$saved" ctrl+w) || fail "no window after close"
[ "$(width "$box")" -lt 600 ] || fail "closed without the save question: Delete did nothing"
welcome=$(MIN=600 press Folimor "$box" "$box" Return) || fail "no welcome window after saving"
quit_from "$welcome"
'
stop_busy
widths=$("$pages" "$work/books/Atlas/Atlas.tomeb")
echo "pages: $widths"
[ "$(wc -w <<< "$widths")" -eq 2 ]
