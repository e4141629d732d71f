#!/usr/bin/env bash
# tessaran-cli keeps what the user has and what it made: the files a job will
# write are checked before its search, a result whose file fails at the end is
# kept under another name, every signal that can be caught saves the job with
# a command that goes on, files put beside a running job are left alone, names
# of other programs' temporaries are never removed, and files planted by
# another user are replaced without their mode.
set -u
cli=$1
work=$(mktemp -d)
trap 'kill -9 $(jobs -p) 2>/dev/null; chmod -R u+w "$work" 2>/dev/null; rm -rf "$work"' EXIT
cd "$work"
failures=0

fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
expect() {
  local want=$1; shift
  "$@" >out.txt 2>err.txt
  local got=$?
  [ "$got" -eq "$want" ] || fail "exit $got, not $want: $* ($(head -c 300 err.txt))"
}
contains() { grep -qF -- "$2" "$1" || fail "$1 lacks '$2': $(head -c 400 "$1")"; }
# Waits, bounded, until the file exists and is not empty.
wait_for() { for _ in $(seq 1 800); do [ -s "$1" ] && return 0; sleep 0.05; done; return 1; }
same_set() { cmp -s <(tail -c +17 "$1") <(tail -c +17 "$2"); }
temporaries() { find "$@" -name '.*.tessaran-*.part' | wc -l; }

"$cli" sample big.bmp --width 1024 --height 1024 >/dev/null || exit 1
# Large enough that one thread takes several checkpoint periods.
"$cli" sample source.bmp --width 640 --height 640 >/dev/null || exit 1
"$cli" sample small.bmp >/dev/null || exit 1
"$cli" encode source.bmp whole.tsi --quiet >/dev/null || exit 1
"$cli" encode small.bmp small.tsi --method fast --quiet >/dev/null || exit 1

# Names the job could never write are refused before the search, with the
# message the write would give. The search of big.bmp on one thread takes
# far more processor time than the limit; a refusal takes none.
ln -s nowhere/x.tsi dangling.tsi
mkdir folder.tsi
cp small.tsi readonly.tsi
chmod 444 readonly.tsi
long=$(printf 'n%.0s' $(seq 1 260))
while IFS='|' read -r out flags message; do
  # shellcheck disable=SC2086
  (ulimit -t 4; exec "$cli" encode big.bmp "$out" --threads 1 --quiet $flags) >out.txt 2>err.txt
  code=$?
  [ "$code" -eq 1 ] || fail "encode to '$out' $flags exited $code, not 1 at once ($(head -c 300 err.txt))"
  contains err.txt "$message"
done <<CASES
dangling.tsi||dangling.tsi: not a regular file; it is left as it is
folder.tsi||folder.tsi: not a regular file; it is left as it is
missing/out.tsi||missing/out.tsi: create: No such file or directory
||'': not a file name
readonly.tsi||readonly.tsi: read-only; it is left as it is (--force replaces it)
$long.tsi||File name too long
ok.tsi|--checkpoint missing/job.tmp|missing/job.tmp: create: No such file or directory
CASES
cmp -s readonly.tsi small.tsi || fail "a refused job changed a read-only file"
[ ! -e ok.tsi ] || fail "a refused job wrote its output"
# A name as long as the folder takes is written (its temporary's name is cut).
long240=$(printf 'm%.0s' $(seq 1 240)).tsi
expect 0 "$cli" encode small.bmp "$long240" --method fast --quiet
same_set "$long240" small.tsi || fail "the long-named output differs"
expect 2 "$cli" encode small.bmp x.tsi --checkpoint ""
contains err.txt "--checkpoint needs a file name"
[ ! -e .bmp ] || fail "--checkpoint '' wrote a hidden .bmp"

# OUT fails only at the end (its folder removed, a folder or a read-only file
# put in its place while the search runs): the result is saved under a new
# name, said on standard error and in the summary.
cases=(
  "sub/out.tsi|rm -rf sub|out-kept.tsi|sub/out.tsi: create: No such file or directory"
  "out.tsi|mkdir out.tsi|out-kept.tsi|out.tsi: not a regular file"
  "out.tsi|echo mine >out.tsi; chmod 444 out.tsi|out-kept.tsi|out.tsi: read-only"
)
for i in "${!cases[@]}"; do
  IFS='|' read -r out _ _ _ <<<"${cases[$i]}"
  mkdir -p "end$i/sub"
  (cd "end$i" && exec "$cli" encode ../source.bmp "$out" --threads 1 --quiet --checkpoint job.tmp \
    --checkpoint-every 1 >out.txt 2>err.txt) &
  pids[$i]=$!
done
for i in "${!cases[@]}"; do
  IFS='|' read -r _ spoil _ _ <<<"${cases[$i]}"
  wait_for "end$i/job.tmp" || fail "case $i: no checkpoint"
  (cd "end$i" && eval "$spoil")
done
for i in "${!cases[@]}"; do
  IFS='|' read -r out spoil kept message <<<"${cases[$i]}"
  wait "${pids[$i]}"
  code=$?
  [ "$code" -eq 1 ] || fail "'$spoil': exit $code, not 1"
  contains "end$i/err.txt" "$message"
  contains "end$i/err.txt" "the transform set is saved as $kept instead"
  contains "end$i/out.txt" "-> $kept"
  same_set "end$i/$kept" whole.tsi || fail "'$spoil': the result kept as $kept is not the encoding"
done
[ "$(cat end2/out.tsi)" = "mine" ] || fail "the read-only file put at OUT was changed"

# Every signal that can be caught saves the job and prints a command that
# goes on from it, names with blanks and quotes included. A hang-up also
# when standard error is a pipe nobody reads any more.
signals=(INT TERM HUP HUP-pipe)
for i in "${!signals[@]}"; do
  mkdir "sig$i"
  if [ "${signals[$i]}" = HUP-pipe ]; then
    (cd "sig$i" && exec "$cli" encode ../source.bmp "it's out.tsi" --threads 1 --quiet --checkpoint "my job.tmp" \
      --checkpoint-every 1 2> >(exec head -c 0)) &
  else
    (cd "sig$i" && exec "$cli" encode ../source.bmp "it's out.tsi" --threads 1 --quiet --checkpoint "my job.tmp" \
      --checkpoint-every 1 2>err.txt) &
  fi
  pids[$i]=$!
done
for i in "${!signals[@]}"; do
  wait_for "sig$i/my job.tmp" || fail "${signals[$i]}: no checkpoint"
  kill "-${signals[$i]%-pipe}" "${pids[$i]}"
done
for i in "${!signals[@]}"; do
  wait "${pids[$i]}"
  code=$?
  [ "$code" -eq 130 ] || fail "${signals[$i]}: exit $code, not 130"
  [ "$(temporaries "sig$i")" -eq 0 ] || fail "${signals[$i]}: a temporary file is left"
  if [ "${signals[$i]}" = HUP-pipe ]; then
    command=(resume "my job.tmp" "it's out.tsi" --quiet)
  else
    contains "sig$i/err.txt" "the job goes on with: tessaran-cli resume 'my job.tmp' 'it'\\''s out.tsi' --checkpoint"
    line=$(sed -n 's/.*the job goes on with: tessaran-cli //p' "sig$i/err.txt")
    eval "command=($line --quiet)"
  fi
  (cd "sig$i" && "$cli" "${command[@]}" >out.txt 2>err2.txt) || fail "${signals[$i]}: the resume failed: $(cat "sig$i/err2.txt")"
  same_set "sig$i/it's out.tsi" whole.tsi || fail "${signals[$i]}: the resumed result differs"
done

# The last checkpoint fails while the one before it is complete: exit 3, and
# the message points at that one with a command that goes on.
mkdir older
(cd older && exec "$cli" encode ../source.bmp out.tsi --threads 1 --quiet --checkpoint job.tmp --checkpoint-every 1 \
  >out.txt 2>err.txt) &
pid=$!
wait_for older/job.tmp || fail "no checkpoint to keep"
chmod 444 older/job.tmp
for _ in $(seq 1 200); do grep -q "checkpoint not written" older/err.txt && break; sleep 0.05; done
kill -INT "$pid"
wait "$pid"
code=$?
[ "$code" -eq 3 ] || fail "a failed last checkpoint exited $code, not 3"
contains older/err.txt "the last checkpoint could not be written; the one before it ("
contains older/err.txt "% done) goes on with: tessaran-cli resume job.tmp out.tsi"
line=$(sed -n 's/.*goes on with: tessaran-cli //p' older/err.txt)
eval "command=($line --quiet)"
(cd older && "$cli" "${command[@]}" >/dev/null 2>err2.txt) || fail "the older pair does not go on: $(cat older/err2.txt)"
same_set older/out.tsi whole.tsi || fail "the result from the older pair differs"

# Files put under the pair's names while the job runs are the user's: left as
# they are, the checkpoint refused, the encoding saved all the same.
cases=("photo.bmp|cp ../small.bmp photo.bmp|photo.bmp: is not the picture of this job"
  "photo.tmp|echo 'my notes' >photo.tmp|photo.tmp: is not a checkpoint of this job")
for i in "${!cases[@]}"; do
  mkdir "plant$i"
  (cd "plant$i" && exec "$cli" encode ../source.bmp out.tsi --threads 1 --quiet --checkpoint photo.tmp \
    --checkpoint-every 1 >out.txt 2>err.txt) &
  pids[$i]=$!
done
for i in "${!cases[@]}"; do
  IFS='|' read -r name plant _ <<<"${cases[$i]}"
  wait_for "plant$i/photo.tmp" || fail "no checkpoint before $name was put there"
  (cd "plant$i" && eval "$plant" && md5sum "$name" >planted.md5)
done
for i in "${!cases[@]}"; do
  IFS='|' read -r name plant message <<<"${cases[$i]}"
  wait "${pids[$i]}"
  code=$?
  [ "$code" -eq 1 ] || fail "$name put beside the job: exit $code, not 1"
  contains "plant$i/err.txt" "checkpoint not written: $message; it is left as it is"
  (cd "plant$i" && md5sum -c --quiet planted.md5) || fail "the $name put beside the job was replaced"
  same_set "plant$i/out.tsi" whole.tsi || fail "$name put beside the job: the result differs"
done

# Names of other programs that look like temporaries stay, however old.
others=(.diary.part-2024-06 .backup.tar.part-01-07 .notes.txt.part-123-4 .video.mp4.part-0011223344556677)
for name in "${others[@]}"; do
  echo "the user's" >"$name"
  touch -d '2 days ago' "$name"
done
expect 0 "$cli" sample x.bmp
for name in "${others[@]}"; do [ -e "$name" ] || fail "sample removed the user's $name"; done

# Control characters of a name reach the terminal escaped.
cp small.bmp "$(printf 'a\033[2Jb.bmp')"
expect 1 "$cli" decode "$(printf 'a\033[2Jb.bmp')" x.bmp
contains err.txt 'a\x1b[2Jb.bmp is a picture'
grep -q "$(printf '\033')" err.txt && fail "an escape character reached standard error"

# Read-only outputs: refused as cp refuses them, replaced with --force (the
# user's own file keeping its mode).
"$cli" encode x.bmp x.tsi --method fast --quiet >/dev/null
for command in "ro.tsi encode small.bmp ro.tsi --method fast --quiet" "ro.bmp decode small.tsi ro.bmp" \
  "ro2.bmp sample ro2.bmp"; do
  target=${command%% *}
  command=${command#* }
  cp x.tsi "$target"
  chmod 444 "$target"
  # shellcheck disable=SC2086
  expect 1 "$cli" $command
  contains err.txt "read-only; it is left as it is"
  cmp -s "$target" x.tsi || fail "$command replaced a read-only file"
  # shellcheck disable=SC2086
  expect 0 "$cli" $command --force
  [ "$(stat -c %a "$target")" = 444 ] || fail "$command --force changed the mode"
done

# A folder shared with another user (sticky, as /tmp): files that user plants
# become the job's own files without the planted mode.
if [ "$(id -u)" -eq 0 ] && setpriv --reuid=65534 --regid=65534 --clear-groups true 2>/dev/null; then
  other() { setpriv --reuid=65534 --regid=65534 --clear-groups "$@"; }
  chmod 755 "$work"
  mkdir shared
  chmod 1777 shared
  # A pair of this very picture, for the other user to copy.
  (cd shared && exec "$cli" encode ../source.bmp x.tsi --threads 1 --quiet --checkpoint seed.tmp \
    --checkpoint-every 1 >/dev/null 2>&1) &
  pid=$!
  wait_for shared/seed.tmp
  kill -INT "$pid"
  wait "$pid"
  chmod 644 shared/seed.tmp shared/seed.bmp
  cp small.tsi shared/planted.tsi
  chmod 644 shared/planted.tsi
  other sh -c 'umask 0; cd shared && cp planted.tsi out.tsi && cp seed.tmp pair.tmp && cp seed.bmp pair.bmp && chmod 666 out.tsi pair.tmp pair.bmp'
  (umask 022; "$cli" encode small.bmp shared/out.tsi --method fast --quiet >/dev/null) || fail "a planted out.tsi open to all was not replaced"
  (umask 022; exec "$cli" encode source.bmp shared/o.tsi --threads 1 --quiet --checkpoint shared/pair.tmp \
    --checkpoint-every 1 >/dev/null 2>err.txt) &
  pid=$!
  for _ in $(seq 1 400); do [ "$(stat -c %u shared/pair.tmp)" = 0 ] && break; sleep 0.05; done
  kill -INT "$pid"
  wait "$pid"
  code=$?
  [ "$code" -eq 130 ] || fail "the job on a planted pair exited $code, not 130: $(head -c 300 err.txt)"
  for name in out.tsi pair.tmp pair.bmp; do
    [ "$(stat -c '%u %a' "shared/$name")" = "0 644" ] || fail "shared/$name is $(stat -c '%u %a' "shared/$name"), not 0 644"
    other sh -c "echo x >>shared/$name" 2>/dev/null && fail "the other user can still write shared/$name"
  done
else
  echo "skipped: the files of a second user (needs root and setpriv)"
fi

if [ "$failures" -ne 0 ]; then
  echo "$failures failure(s)"
  exit 1
fi
echo "all passed"
