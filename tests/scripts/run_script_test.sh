#!/usr/bin/env bash
# scripts/run without a runtime folder: the one it makes is removed after the program, whose
# exit status and ending signal it passes on; a given folder is used and left alone.
#   run_script_test.sh <source folder>
set -uo pipefail
src="$1"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
cat > "$work/program" <<'PROGRAM'
#!/usr/bin/env bash
echo "$XDG_RUNTIME_DIR" > "$WORK/dir"
stat -c %a "$XDG_RUNTIME_DIR" > "$WORK/mode"
case "$(basename "${1:-0}")" in
  wait) trap 'kill "$sleeper"; echo term > "$WORK/signal"; exit 143' TERM; touch "$WORK/ready"
        sleep 60 > /dev/null 2>&1 & sleeper=$!; wait ;;
  killed) kill -KILL $$ ;;
  *) exit "$(basename "${1:-0}")" ;;
esac
PROGRAM
chmod +x "$work/program"
export WORK="$work" FOLIMOR_PREBUILT="$work/program"
fail=0
check() { if ! eval "$2"; then echo "FAIL: $1"; fail=1; fi; }
run() { env -u XDG_RUNTIME_DIR "$src/scripts/run" "$@"; }

run 5; status=$?
check "the exit status is passed on" '[ "$status" = 5 ]'
check "the folder was private" '[ "$(cat "$work/mode")" = 700 ]'
check "the folder is removed" '[ ! -e "$(cat "$work/dir")" ]'

env -u XDG_RUNTIME_DIR "$src/scripts/run" wait & script=$!
for _ in $(seq 100); do [ -e "$work/ready" ] && break; sleep 0.1; done
kill -TERM "$script"; wait "$script"; status=$?
check "a signal reaches the program" '[ "$(cat "$work/signal" 2>/dev/null)" = term ]'
check "the script ends as the program did" '[ "$status" = 143 ]'
check "the folder is removed after a signal" '[ ! -e "$(cat "$work/dir")" ]'

run killed 2>/dev/null; status=$?
check "a program killed ends the script so" '[ "$status" = 137 ]'
check "the folder is removed after a kill" '[ ! -e "$(cat "$work/dir")" ]'

mkdir -m 700 "$work/given"
XDG_RUNTIME_DIR="$work/given" "$src/scripts/run" 0; status=$?
check "a given folder is used" '[ "$(cat "$work/dir")" = "$work/given" ] && [ "$status" = 0 ]'
check "a given folder stays" '[ -d "$work/given" ]'

[ "$fail" = 0 ] && echo "1 passed, 0 failed" || echo "0 passed, 1 failed"
exit "$fail"
