#!/usr/bin/env bash
# Under Xvfb with a window manager, through the keyboard only: the program makes a new
# book from a three-page PDF, saves it as "Atlas", closes it, reopens it from the Open
# Recent menu and quits with 0; the saved project holds the PDF's pages in their order. The
# document pane shows the first page of the new book, and each page of the reopened one in
# turn, as the PDF layer renders it at the size shown.
# Usage: book_roundtrip.sh <program> <project_pages> <road_pictures> <source folder> <output folder>
set -euo pipefail
program=$1 pages=$2 pictures=$3 source=$4 out=$5
rm -rf "$out"
mkdir -p "$out"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/user" "$work/pdfs" "$work/books"
for width in 310 220 400; do
  printf '%%%%MediaBox 0 0 %s 200\n%%%%Font F1 Helvetica\nBT /F1 24 Tf 20 100 Td (Page %s) Tj ET\n' \
    "$width" "$width" > "$work/page$width.txt"
done
mutool create -o "$work/pdfs/Atlas.pdf" "$work/page310.txt" "$work/page220.txt" "$work/page400.txt"
export USERPROFILE="$work/user" FOLIMOR_PREBUILT="$program" OUT="$out" SOURCE="$source" WORK="$work"
export PICTURES="$pictures"
unset QT_QPA_PLATFORM

session() {
xvfb-run -a -s "-screen 0 1280x1024x24" bash -c '
set -euo pipefail
source "$SOURCE/TomeCore/TomeCoreSource/tests/xvfb_session.sh"
# A window below the one given shows page $2 of the PDF as the PDF layer renders it.
shows() {
  "$PICTURES" pane "$1" "$WORK/pdfs/Atlas.pdf" "$2" | tee -a "$OUT/pictures.log" ||
    fail "the pane does not show page $(($2 + 1))"
}
start_program
welcome=$(window Folimor) || fail "no welcome window"
sleep 1
dialog=$(press "Import from a PDF file" "" "$welcome" ctrl+n) || fail "no import dialog"
answer "$dialog" "$WORK/pdfs/Atlas.pdf"
editor=$(window Folimor "$welcome") || fail "no editor after the conversion"
sleep 1
import -window root "$OUT/new-book.png"
shows "$editor" 0
dialog=$(press "Save the Book As" "" "$editor" ctrl+shift+s) || fail "no save-as dialog"
answer "$dialog" "$WORK/books/Atlas"
saved=$(window "Atlas - Folimor") || fail "no title after save as"
[ -f "$WORK/books/Atlas/Atlas.tomeb" ] || fail "no manifest written"
welcome=$(press Folimor "$saved" "$saved" ctrl+w) || fail "no welcome window after close"
sleep 1
# File menu: New, Open, Open Recent; its first entry is the book just saved.
reopened=$(press "Atlas - Folimor" "" "$welcome" alt+f Down Down Right Return) ||
  fail "not reopened from the recent menu"
sleep 1
import -window root "$OUT/reopened.png"
shows "$reopened" 0
# View menu: Zoom In, Zoom Out, Fit To Window, Fit Page Width, GoTo Page.
for page in 2 3; do
  dialog=$(MIN=0 press "Go to Page" "" "$reopened" alt+v Down Down Down Down Return) || fail "no go-to dialog"
  answer "$dialog" "$page"
  shows "$reopened" $((page - 1))
done
welcome=$(press Folimor "$reopened" "$reopened" ctrl+w) || fail "no welcome window at the end"
quit_from "$welcome"
'
}
# The close that follows a save as was now and then not carried out (the editor stayed up).
# A failed step prints what tells a lost key from a refused close or a stalled program (see
# fail in xvfb_session.sh); the session is then run once more from the start.
ok=0
for attempt in 1 2 3; do
  rm -rf "$work/books" "$work/user" && mkdir -p "$work/books" "$work/user"
  if session; then ok=1; break; fi
  echo "session $attempt failed"
  # What the failed session left stays beside the next one's.
  mkdir -p "$out/failed-$attempt"
  mv "$out"/*.* "$out/failed-$attempt/" 2>/dev/null || true
done
[ "$ok" -eq 1 ]
widths=$("$pages" "$work/books/Atlas/Atlas.tomeb")
echo "pages: $widths"
[ "$widths" = "310 220 400" ]
# The page list's thumbnails, as the project keeps them.
QT_QPA_PLATFORM=offscreen "$pictures" thumbnails "$work/books/Atlas/Atlas.tomeb" "$work/pdfs/Atlas.pdf"
