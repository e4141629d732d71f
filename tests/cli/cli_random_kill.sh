#!/usr/bin/env bash
# Kills tessaran-cli at random moments while it writes checkpoints, and
# checks every pair left behind: a job file must always open with the very
# picture it was written with. Two encodings of one picture share the name,
# as scripts run side by side may. The rounds take turns between SIGKILL and
# a hang-up (SIGHUP, which saves the job: it must end with 130 and a pair that
# opens). Temporaries a kill leaves are gone after the next write in the
# folder. Bounded to about half a minute.
set -u
cli=$1
work=$(mktemp -d)
trap 'kill -9 $(jobs -p) 2>/dev/null; rm -rf "$work"' EXIT
cd "$work"
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

"$cli" sample source.bmp --width 512 --height 512 || exit 1
pairs=0
deadline=$((SECONDS + 30))
round=0
while [ $SECONDS -lt $deadline ] && [ $round -lt 40 ]; do
  round=$((round + 1))
  "$cli" encode source.bmp a.tsi --threads 1 --quiet --checkpoint job.tmp --checkpoint-every 1 2>/dev/null &
  a=$!
  "$cli" encode source.bmp b.tsi --threads 1 --quiet --checkpoint job.tmp --checkpoint-every 1 2>/dev/null &
  b=$!
  signal=$([ $((round % 2)) -eq 0 ] && echo HUP || echo KILL)
  # Somewhere between before the first checkpoint and a few after it.
  sleep "$(awk -v r=$RANDOM 'BEGIN { printf "%.3f", 0.3 + (r % 2500) / 1000 }')"
  kill "-$signal" "$a" 2>/dev/null
  sleep "0.0$((RANDOM % 10))"
  kill "-$signal" "$b" 2>/dev/null
  wait "$a" 2>/dev/null
  code_a=$?
  wait "$b" 2>/dev/null
  code_b=$?
  if [ "$signal" = HUP ]; then
    # A job that ended on its own before the signal exits 0.
    for code in $code_a $code_b; do
      [ "$code" -eq 130 ] || [ "$code" -eq 0 ] || fail "round $round: a hang-up ended the job with $code"
    done
    n=$(find . -name '.*.tessaran-*.part' | wc -l)
    [ "$n" -eq 0 ] || fail "round $round: a hang-up left $n temporaries"
  fi
  if [ -e job.tmp ]; then
    pairs=$((pairs + 1))
    "$cli" info job.tmp --json >info.txt 2>&1 || fail "round $round: the job file left does not open: $(cat info.txt)"
    grep -q '"pictureFits":true' info.txt || fail "round $round: a job beside a picture not its own: $(cat info.txt)"
  fi
done
[ $pairs -gt 0 ] || fail "no round lasted until a checkpoint"
# What the kills left is removed at the next write in the folder.
"$cli" sample other.bmp || fail "sample beside the killed jobs"
left=$(find . -name '.*.part*' | wc -l)
[ "$left" -eq 0 ] || fail "$left temporaries are left after the next write: $(find . -name '.*.part*' | head -3)"
# A pair left can always be continued.
if [ -e job.tmp ]; then
  "$cli" resume job.tmp resumed.tsi --quiet >/dev/null 2>err.txt || fail "resume of the last pair: $(cat err.txt)"
fi
echo "$round rounds, $pairs pairs checked"
[ $failures -eq 0 ]
