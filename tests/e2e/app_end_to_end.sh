#!/usr/bin/env bash
# The application end to end, as a user starts it, under a virtual X server
# of its own and with home, settings, temporary and runtime folders of its
# own, so nothing of the user's is read or touched:
#   - start; a second copy brings the first to the front and ends, and the
#     file it names (also a relative one) opens in the first;
#   - the command line with a BMP, a ".tsi", a checkpoint (which resumes at
#     once) and a text file ("Service unknown for notes.txt", then the end);
#   - "Resume" on: two checkpoints open two resuming windows, one without its
#     picture is skipped silently;
#   - the desktop files are written for the user unless the tests say not to.
# The program runs as tessaran_e2e_app: the same start, with its messages in
# a log file instead of a box, so nothing waits for a click.
#
#   - SIGTERM or SIGHUP during an encoding keeps its job as a checkpoint, as
#     closing does, without a question;
#   - closing the program during an encoding keeps its job as a checkpoint,
#     which the next start (with "Resume" on) carries on to the same file an
#     uninterrupted encoding gives; closing with the finished result unsaved
#     saves it (the questions answer themselves in the e2e program).
# A window manager (openbox) and a notification area (trayer) run on the
# virtual display, as on a desktop; the program is closed through the
# window manager (wmctrl).
#
# Usage: app_end_to_end.sh TESSARAN_E2E_APP FIXTURE_TOOL VERSION TESSARAN_CLI
set -euo pipefail

app=$(realpath "$1")
fixture_tool=$(realpath "$2")
title="Tessaran $3"
cli=$(realpath "$4")

if [ -z "${TESSARAN_E2E_UNDER_XVFB:-}" ]; then
  for tool in xvfb-run openbox trayer wmctrl; do
    if ! command -v $tool >/dev/null; then
      echo "$tool is missing; scripts/install-deps.sh installs it" >&2
      exit 1
    fi
  done
  exec env TESSARAN_E2E_UNDER_XVFB=1 xvfb-run -a -s "-screen 0 1024x768x24" bash "$0" "$@"
fi

root=$(mktemp -d)
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$root"
}
trap cleanup EXIT

export HOME=$root/home
export XDG_CONFIG_HOME=$HOME/.config
export XDG_DATA_HOME=$HOME/.local/share
export XDG_CACHE_HOME=$HOME/.cache
export TMPDIR=$root/tmp
export XDG_RUNTIME_DIR=$root/run
export QT_QPA_PLATFORM=xcb
mkdir -p "$HOME" "$TMPDIR" "$XDG_RUNTIME_DIR" "$root/files"
chmod 700 "$XDG_RUNTIME_DIR"
files=$root/files

openbox >"$root/openbox.log" 2>&1 &
pids+=($!)
# The window manager takes over the display before the first window maps.
for _ in $(seq 100); do wmctrl -m >/dev/null 2>&1 && break; sleep 0.2; done
trayer --edge bottom --align right --widthtype pixel --width 100 --height 24 >"$root/trayer.log" 2>&1 &
pids+=($!)

failures=0
fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}
pass() { echo "ok: $*"; }

# Waits until the log holds a line matching the pattern.
wait_for() {
  local log=$1 pattern=$2 seconds=${3:-30}
  local deadline=$((SECONDS + seconds))
  while [ $SECONDS -lt $deadline ]; do
    if [ -f "$log" ] && grep -qE "$pattern" "$log"; then return 0; fi
    sleep 0.2
  done
  return 1
}

# Starts a copy in the background; its pid in $started.
start_app() {
  local log=$1
  shift
  "$app" "$log" "$@" >"$log.out" 2>&1 &
  started=$!
  pids+=("$started")
}

stop_app() {
  kill "$1" 2>/dev/null || true
  wait "$1" 2>/dev/null || true
}

# Runs a copy to its end (at most 30 s); its exit code in $rc.
run_app() {
  local log=$1
  shift
  rc=0
  timeout 30 "$app" "$log" "$@" >"$log.out" 2>&1 || rc=$?
}

write_settings() {
  local start_icon=$1 resume=$2
  mkdir -p "$XDG_CONFIG_HOME/KELMAR"
  cat >"$XDG_CONFIG_HOME/KELMAR/Tessaran.conf" <<EOF
[Options]
Background%20image=2
Minimize%20icon=1
Resume=$resume
Start%20icon=$start_icon

[Settings]
Brightness=7
Compression%20method=1
Contrast=5
Image%20size=0
Range=10
EOF
}

# grep reads to the end: with pipefail, one that stops at the first match
# would fail the pipe once the window manager makes the tree long.
main_window_viewable() {
  xwininfo -root -tree 2>/dev/null | grep -F "\"$title\"" >/dev/null || return 1
  xwininfo -name "$title" 2>/dev/null | grep 'Map State: IsViewable' >/dev/null
}

"$fixture_tool" picture "$files/lena.bmp"
"$fixture_tool" compressed "$files/lena.tsi"
"$fixture_tool" checkpoint "$files/jobs" job
printf 'not a picture\n' >"$files/notes.txt"

# --- Start, and a second copy ------------------------------------------------
write_settings 0 0
log=$root/first.log
start_app "$log"
first=$started
if wait_for "$log" '^started$'; then pass "starts"; else fail "no start: $(cat "$log.out")"; fi
for _ in $(seq 200); do main_window_viewable && break; sleep 0.1; done
if main_window_viewable; then pass "main window shown"; else fail "main window not shown"; fi
[ -f "$XDG_CONFIG_HOME/KELMAR/Tessaran.conf" ] || fail "settings not kept"

run_app "$root/second.log" "$files/lena.bmp"
if [ "$rc" -eq 0 ] && grep -q '^handed over$' "$root/second.log"; then
  pass "second copy hands over and ends"
else
  fail "second copy: exit $rc, log: $(cat "$root/second.log" 2>/dev/null)"
fi
if wait_for "$log" '^front$' 10 && wait_for "$log" '^opened Encoding lena.bmp$' 10; then
  pass "first copy comes to the front and opens the second copy's file"
else
  fail "first copy did not take the request: $(cat "$log")"
fi
# A relative path, given in another working folder.
(cd "$files" && timeout 30 "$app" "$root/third.log" lena.tsi >/dev/null 2>&1) || fail "third copy failed"
if wait_for "$log" '^opened Decoding lena.tsi$' 10; then pass "relative path opens in the first copy"; else fail "relative path lost"; fi
kill -0 "$first" 2>/dev/null || fail "first copy ended"
stop_app "$first"

# --- The command line --------------------------------------------------------
check_opens() {
  local name=$1 pattern=$2
  shift 2
  local log=$root/cmd-$name.log
  start_app "$log" "$@"
  if wait_for "$log" '^started$' && grep -qE "$pattern" "$log"; then
    pass "command line: $name"
  else
    fail "command line $name: $(cat "$log" 2>/dev/null) $(cat "$log.out")"
  fi
  grep -q '^message' "$log" && fail "command line $name showed: $(grep '^message' "$log")"
  stop_app "$started"
}
check_opens bmp '^opened Encoding lena.bmp$' "$files/lena.bmp"
check_opens tsi '^opened Decoding lena.tsi$' "$files/lena.tsi"
check_opens ignored-options '^opened Decoding lena.tsi$' --print "$files/lena.tsi" "$files/lena.bmp"

log=$root/cmd-checkpoint.log
start_app "$log" "$files/jobs/job.tmp"
if wait_for "$log" '^started$' && grep -q '^opened Encoding job.tmp$' "$log" && grep -q '^encoding runs job.tmp$' "$log"; then
  pass "command line: checkpoint resumes at once"
else
  fail "checkpoint: $(cat "$log" 2>/dev/null)"
fi
if wait_for "$log" '^encoding finished job.tmp$' 120; then pass "resumed job finishes"; else fail "resumed job did not finish"; fi
stop_app "$started"

run_app "$root/cmd-text.log" "$files/notes.txt"
if [ "$rc" -ne 0 ] && grep -qx 'message stop: Service unknown for notes.txt' "$root/cmd-text.log" &&
   ! grep -q '^started$' "$root/cmd-text.log"; then
  pass "command line: text file named, then the end"
else
  fail "text file: exit $rc, log: $(cat "$root/cmd-text.log" 2>/dev/null)"
fi

run_app "$root/cmd-missing.log" "$files/gone.bmp"
if [ "$rc" -ne 0 ] && grep -q "^message stop: $files/gone.bmp: " "$root/cmd-missing.log"; then
  pass "command line: missing file shows the file error, then the end"
else
  fail "missing file: exit $rc, log: $(cat "$root/cmd-missing.log" 2>/dev/null)"
fi

# --- Resuming checkpoints ----------------------------------------------------
write_settings 0 1
folder=$TMPDIR/Tessaran
mkdir -p "$folder"
chmod 700 "$folder"
"$fixture_tool" checkpoint "$folder" lena
"$fixture_tool" checkpoint "$folder" boat 512 256
"$fixture_tool" checkpoint "$folder" orphan
rm "$folder/orphan.bmp"
log=$root/resume.log
start_app "$log"
if wait_for "$log" '^started$' && grep -q '^opened Encoding lena.tmp$' "$log" && grep -q '^opened Encoding boat.tmp$' "$log" &&
   grep -q '^encoding runs lena.tmp$' "$log" && grep -q '^encoding runs boat.tmp$' "$log"; then
  pass "resume: two checkpoints, two resuming windows"
else
  fail "resume: $(cat "$log" 2>/dev/null)"
fi
if grep -qE 'orphan|^message' "$log"; then fail "checkpoint without its picture not skipped silently"; else pass "resume: orphan skipped silently"; fi
stop_app "$started"
[ -f "$folder/lena.tmp" ] && [ -f "$folder/boat.tmp" ] || fail "checkpoints were removed"
rm -rf "$folder"
write_settings 0 0

# --- Closing during an encoding; the next start goes on ----------------------
# Closes the main window as the window manager's close button does and
# waits (at most the given seconds) for the program to end.
close_app() {
  local pid=$1 seconds=${2:-120}
  wmctrl -F -c "$title" || fail "no window \"$title\" to close"
  local deadline=$((SECONDS + seconds))
  while kill -0 "$pid" 2>/dev/null && [ $SECONDS -lt $deadline ]; do sleep 0.2; done
  if kill -0 "$pid" 2>/dev/null; then
    fail "the program did not end after its window closed"
    stop_app "$pid"
  fi
  wait "$pid" 2>/dev/null || true
}

# Everything but bytes 12-15 (the encoding time and error figure).
same_result() {
  cmp -s <(head -c 12 "$1") <(head -c 12 "$2") && cmp -s <(tail -c +17 "$1") <(tail -c +17 "$2")
}

folder=$TMPDIR/Tessaran
rm -rf "$folder"
mkdir -p "$files/long"
# Large enough to be still running when the window closes a moment after it
# starts, with the search as fast as it now is: several seconds on 15 cores.
# A sanitizer build searches many times slower, so it asks for a smaller job
# that still runs for seconds and still ends within the waits below.
long_side=${TESSARAN_E2E_LONG_SIDE:-1280}
"$fixture_tool" checkpoint "$files/long" job "$long_side" "$long_side" classical
mkdir -p "$files/reference"
cp "$files/long/job.tmp" "$files/long/job.bmp" "$files/reference/"
"$cli" resume "$files/reference/job.tmp" "$files/reference/job.tsi" >"$root/reference.out" 2>&1 &
reference=$!
pids+=("$reference")

write_settings 0 0
log=$root/close-running.log
start_app "$log" "$files/long/job.tmp"
first=$started
if wait_for "$log" '^encoding runs job.tmp$'; then
  close_app "$first"
  if grep -q '^question: job.tmp is still being encoded' "$log" && ! grep -q '^encoding finished' "$log" &&
     [ -f "$folder/job.tmp" ] && [ -f "$folder/job.bmp" ]; then
    pass "closing during an encoding keeps the job as a checkpoint"
  else
    fail "close during an encoding: $(cat "$log") $(ls "$folder" 2>&1)"
  fi
else
  fail "the job did not run: $(cat "$log" 2>/dev/null)"
fi

write_settings 0 1
log=$root/close-finished.log
start_app "$log"
second=$started
if wait_for "$log" '^encoding runs job.tmp$' && wait_for "$log" '^encoding finished job.tmp$' 600; then
  close_app "$second"
  saved=$root/saved-job.tmp.tsi
  wait "$reference" || fail "the uninterrupted encoding failed: $(cat "$root/reference.out")"
  if grep -q '^question: The encoding of job.tmp has finished' "$log" && [ -f "$saved" ] &&
     same_result "$saved" "$files/reference/job.tsi"; then
    pass "the next start goes on with the job to the file an uninterrupted encoding gives"
  else
    fail "resumed after closing: $(cat "$log") $(ls -l "$saved" "$files/reference/job.tsi" 2>&1)"
  fi
else
  fail "the kept job was not resumed to its end: $(cat "$log" 2>/dev/null)"
  stop_app "$second"
fi
rm -rf "$folder"
write_settings 0 0

# --- Ended by a signal during an encoding -------------------------------------
# A logout (SIGTERM) or the terminal it was started from closing (SIGHUP)
# keeps the running job as closing the window does, without a question.
for signal in TERM HUP; do
  rm -rf "$folder"
  log=$root/signal-$signal.log
  start_app "$log" "$files/long/job.tmp"
  pid=$started
  if wait_for "$log" '^encoding runs job.tmp$'; then
    kill -"$signal" "$pid"
    deadline=$((SECONDS + 120))
    while kill -0 "$pid" 2>/dev/null && [ $SECONDS -lt $deadline ]; do sleep 0.2; done
    if kill -0 "$pid" 2>/dev/null; then
      fail "SIG$signal did not end the program"
      kill -9 "$pid" 2>/dev/null || true
    fi
    wait "$pid" 2>/dev/null || true
    if ! grep -q '^question:' "$log" && [ -f "$folder/job.tmp" ] &&
       "$cli" info "$folder/job.tmp" --json 2>/dev/null | grep -q '"pictureFits":true'; then
      pass "SIG$signal during an encoding keeps the job as a checkpoint"
    else
      fail "SIG$signal during an encoding: $(cat "$log") $(ls "$folder" 2>&1)"
    fi
  else
    fail "the job did not run before SIG$signal: $(cat "$log" 2>/dev/null)"
    stop_app "$pid"
  fi
done
rm -rf "$folder"

# --- Ended at random moments ----------------------------------------------
# The window closed, SIGTERM, SIGHUP or SIGKILL at a random moment of a
# running job, round after round into one checkpoint folder: the pair left
# there always opens with its own picture, and every ending but SIGKILL
# leaves one.
rounds=0
for ending in close TERM HUP KILL close TERM HUP KILL; do
  rounds=$((rounds + 1))
  log=$root/random-$rounds.log
  start_app "$log" "$files/long/job.tmp"
  pid=$started
  if ! wait_for "$log" '^encoding runs job.tmp$'; then
    fail "round $rounds: the job did not run: $(cat "$log" 2>/dev/null)"
    stop_app "$pid"
    continue
  fi
  before=$(stat -c %Y.%i "$folder/job.tmp" 2>/dev/null || echo none)
  sleep "$(awk -v r=$RANDOM 'BEGIN { printf "%.3f", (r % 1500) / 1000 }')"
  if [ "$ending" = close ]; then wmctrl -F -c "$title" || true; else kill -"$ending" "$pid"; fi
  deadline=$((SECONDS + 120))
  while kill -0 "$pid" 2>/dev/null && [ $SECONDS -lt $deadline ]; do sleep 0.2; done
  if kill -0 "$pid" 2>/dev/null; then
    fail "round $rounds: $ending did not end the program"
    kill -9 "$pid" 2>/dev/null || true
  fi
  wait "$pid" 2>/dev/null || true
  after=$(stat -c %Y.%i "$folder/job.tmp" 2>/dev/null || echo none)
  if [ "$ending" != KILL ] && { [ "$after" = none ] || [ "$after" = "$before" ]; }; then
    # The job may have ended on its own first; then nothing needed keeping.
    grep -q '^encoding finished' "$log" || fail "round $rounds: $ending left no new checkpoint"
  fi
  if [ -e "$folder/job.tmp" ] && ! "$cli" info "$folder/job.tmp" --json 2>/dev/null | grep -q '"pictureFits":true'; then
    fail "round $rounds: after $ending the pair left does not open: $("$cli" info "$folder/job.tmp" 2>&1)"
  fi
done
pass "$rounds rounds ended at random moments leave pairs that open"
rm -rf "$folder"

# --- Desktop registration ----------------------------------------------------
[ -e "$XDG_DATA_HOME/applications/org.tessaran.tessaran.desktop" ] && fail "desktop files written although the tests said not to"
log=$root/desktop.log
start_app "$log" --register-with-desktop
wait_for "$log" '^started$' || fail "no start for the desktop registration"
stop_app "$started"
if grep -q '^Exec=.* %F$' "$XDG_DATA_HOME/applications/org.tessaran.tessaran.desktop" 2>/dev/null &&
   grep -q 'Tessaran Image' "$XDG_DATA_HOME/mime/packages/tessaran.xml" 2>/dev/null &&
   [ -s "$XDG_DATA_HOME/icons/hicolor/48x48/apps/tessaran.png" ]; then
  pass "desktop entry, .tsi type and icon registered for the user"
else
  fail "desktop registration incomplete: $(find "$XDG_DATA_HOME" -type f 2>/dev/null)"
fi

if [ "$failures" -ne 0 ]; then
  echo "$failures end-to-end check(s) failed" >&2
  exit 1
fi
echo "all end-to-end checks passed"
