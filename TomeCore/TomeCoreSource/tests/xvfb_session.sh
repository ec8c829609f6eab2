# Helpers of the program's sessions under Xvfb with a window manager, sourced inside
# xvfb-run. Expects SOURCE (the source folder) and OUT (the output folder); the program runs
# through the README's run command (FOLIMOR_PREBUILT names it) and writes $OUT/program.log.

# The sanitizer build: the X platform's libraries and Mesa keep allocations until exit, which
# only a full unwind attributes to them (the driver is unloaded by then).
export LSAN_OPTIONS="${LSAN_OPTIONS:+$LSAN_OPTIONS:}suppressions=$SOURCE/tests/support/lsan.supp"
export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}fast_unwind_on_malloc=0"

# Starts the window manager and the program with the arguments given (app, wm).
start_program() {
  : > "$OUT/keys.log"
  openbox >/dev/null 2>&1 &
  wm=$!
  "$SOURCE/scripts/run" "$@" > "$OUT/program.log" 2>&1 &
  app=$!
  trap stop_program EXIT
}
# Ends what start_program started, each only while it is still this shell's child: the
# number of a process that ended may already belong to another session's process.
stop_program() { end_child "$app"; end_child "$wm"; }
end_child() {
  [ "$(ps -o ppid= -p "$1" 2>/dev/null | tr -d " ")" = "$$" ] && kill "$1" 2>/dev/null || true
}

width() {
  local WIDTH=0
  eval "$(xdotool getwindowgeometry --shell "$1" 2>/dev/null | grep "^WIDTH=")"
  echo "$WIDTH"
}
# The visible window of exactly this title, other than the window given second (the one
# that is about to be hidden), waited for (WAIT seconds, 60 by default). The message boxes
# and busy dialogs carry the title of the program too, so a window of that title counts only
# when it is as wide as the welcome and editor windows; MIN and MAX set other bounds. A
# search fails when a window goes while it walks the tree; it is tried again.
window() {
  local id w min=0 max=100000 end=$((SECONDS + ${WAIT:-60}))
  [ "$1" = Folimor ] && min=600
  min=${MIN:-$min} max=${MAX:-$max}
  while [ "$SECONDS" -lt "$end" ]; do
    for id in $(xdotool search --onlyvisible --name "^$1\$" 2>/dev/null || true); do
      [ "$id" != "${2:-}" ] || continue
      w=$(width "$id")
      [ "$w" -ge "$min" ] && [ "$w" -le "$max" ] && { echo "$id"; return 0; }
    done
    sleep 0.2
  done
  return 1
}
# Keys to the window given, once it is active; what xdotool says goes to $OUT/keys.log.
keys() {
  echo "$(date +%T.%N) to $1: ${*:2}" >> "$OUT/keys.log"
  xdotool windowactivate --sync "$1" key --clearmodifiers --delay 80 "${@:2}" >> "$OUT/keys.log" 2>&1
}
# Sends keys to a window until the window of the title (other than the one given second)
# shows: a busy machine can lose a key while a dialog of the last step is still going away.
# Usage: press <title> <window to skip> <window to send to> <keys...>
press() {
  local id
  for _ in 1 2 3; do
    keys "$3" "${@:4}" || true
    id=$(WAIT=20 window "$1" "$2") && { echo "$id"; return 0; }
  done
  return 1
}
# "running", or "gone" with the exit status (128 + the signal that ended it).
state() {
  local rc=0
  if kill -0 "$1" 2>/dev/null; then echo running; return; fi
  wait "$1" 2>/dev/null || rc=$?
  echo "gone ($rc)"
}
# A failed step: its message, then what tells a lost key from a refusal or a stalled
# program: whether the window manager and the program run, the active and focused windows,
# every visible window, the program's log and output, the screen ($OUT/failed.png) and
# where each of the program's threads stands ($OUT/threads.txt).
fail() {
  local id
  echo "$1"
  echo "window manager: $(state "$wm"), program: $(state "$app")"
  echo "active window: $(xdotool getactivewindow 2>&1) $(xdotool getactivewindow getwindowname 2>&1)"
  echo "input focus: $(xdotool getwindowfocus 2>&1)"
  for id in $(xdotool search --onlyvisible --name . 2>/dev/null || true); do
    echo "window $id \"$(xdotool getwindowname "$id" 2>/dev/null)\" width $(width "$id")"
  done
  echo "keys sent:"
  tail -n 20 "$OUT/keys.log" 2>/dev/null || true
  echo "program log:"
  tail -n 40 "${USERPROFILE:-$HOME}"/.ovello/Tome/log/* 2>/dev/null || true
  echo "program output:"
  tail -n 20 "$OUT/program.log" 2>/dev/null || true
  import -window root "$OUT/failed.png" 2>/dev/null || true
  if command -v gdb >/dev/null; then
    timeout 60 gdb -p "$app" -batch -ex "thread apply all bt" > "$OUT/threads.txt" 2>&1 || true
  fi
  exit 1
}
# Types a path into the file dialog given and accepts it.
answer() {
  sleep 0.5
  xdotool windowactivate --sync "$1" key --clearmodifiers ctrl+a
  xdotool type --delay 20 "$2"
  xdotool key Return
}
# Closes the window given with Alt+F4; the program must then end by itself with 0.
quit_from() {
  xdotool windowactivate --sync "$1" key --clearmodifiers alt+F4
  for _ in $(seq 1 100); do kill -0 "$app" 2>/dev/null || break; sleep 0.1; done
  if kill -0 "$app" 2>/dev/null; then echo "the program did not quit"; return 1; fi
  trap - EXIT
  local rc=0
  wait "$app" || rc=$?
  end_child "$wm"
  echo "exit code $rc"
  [ "$rc" -eq 0 ]
}
# The colour at a point of the screen as "red green blue", 0 to 255.
pixel() {
  import -window root "$OUT/pixel.png"
  convert "$OUT/pixel.png" -format "%[fx:int(255*p{$1,$2}.r)] %[fx:int(255*p{$1,$2}.g)] %[fx:int(255*p{$1,$2}.b)]" info:
}
