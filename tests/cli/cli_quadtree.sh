#!/usr/bin/env bash
# tessaran-cli's quadtree method from the outside: encode at a tolerance and
# to a size, info, decode, the refusals that write nothing, the files checked
# before the search, the niceness of its threads, an interrupted job resumed
# into the same file, and a result kept under another name when OUT fails.
set -u
cli=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
failures=0

fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
expect() {
  local want=$1; shift
  "$@" >out.txt 2>err.txt
  local got=$?
  [ "$got" -eq "$want" ] || fail "exit $got, not $want: $* ($(head -c 300 err.txt))"
}
contains() { grep -q -- "$2" "$1" || fail "$1 lacks '$2': $(head -c 300 "$1")"; }
# The file without its encoding seconds (offsets 14 to 17).
body() { head -c 14 "$1"; tail -c +19 "$1"; }

expect 0 "$cli" sample sample.bmp
expect 0 "$cli" encode sample.bmp q.tsq --method quadtree --tolerance 4 --quiet
contains out.txt "Quadtree compression"
contains out.txt "PSNR [0-9.]* dB"
psnr=$(grep -o "PSNR [0-9.]* dB" out.txt)
[ "$(head -c 4 q.tsq)" = "FRQT" ] || fail "q.tsq does not start with its signature"
expect 0 "$cli" info q.tsq --json
contains out.txt '"kind":"quadtree"'
expect 0 "$cli" info q.tsq --blocks
contains out.txt " 32x32 \| 16x16 \|  8x8 \|  4x4 "
leaves=$(wc -l < out.txt)
expect 0 "$cli" info q.tsq
contains out.txt "quadtree file, 256 x 256, 5 contrast and 7 brightness bits, $leaves blocks"
contains out.txt "restoration filter: edge strength [0-9]*, linear in"
expect 0 "$cli" decode q.tsq q.bmp
expect 0 "$cli" decode q.tsq half.bmp --size half
# The decoding shows what the encoding measured: through the restoration filter.
expect 0 "$cli" compare sample.bmp q.bmp
contains out.txt "$psnr"

# A lower tolerance gives a larger file; a target size is never passed.
expect 0 "$cli" encode sample.bmp fine.tsq --method quadtree --tolerance 1 --quiet
[ "$(stat -c %s fine.tsq)" -gt "$(stat -c %s q.tsq)" ] || fail "tolerance 1 is not larger than tolerance 4"
expect 0 "$cli" encode sample.bmp sized.tsq --method quadtree --bytes 3000 --quiet
[ "$(stat -c %s sized.tsq)" -le 3000 ] || fail "--bytes 3000 gave $(stat -c %s sized.tsq) bytes"
expect 0 "$cli" encode sample.bmp bpp.tsq --method quadtree --bpp 0.5 --json
[ "$(stat -c %s bpp.tsq)" -le 4096 ] || fail "--bpp 0.5 gave $(stat -c %s bpp.tsq) bytes"
contains out.txt '"method":"quadtree"'

# Refusals: exit 2 and nothing written.
{ printf 'P5\n63 100\n255\n'; head -c 6300 /dev/zero; } > small.pgm
for args in "sample.bmp no1.tsq --method quadtree --tolerance 0.01" \
            "sample.bmp no2.tsq --method quadtree --tolerance 65" \
            "sample.bmp no3.tsq --method quadtree --tolerance x" \
            "sample.bmp no4.tsq --method quadtree --bytes 0" \
            "sample.bmp no5.tsq --method quadtree --bytes 50" \
            "sample.bmp no6.tsq --method quadtree --bpp 9" \
            "sample.bmp no7.tsq --method quadtree --bytes 900 --tolerance 3"; do
  expect 2 "$cli" encode $args
  out=$(echo "$args" | cut -d' ' -f2)
  [ -e "$out" ] && fail "$args wrote $out"
  [ -s err.txt ] || fail "$args said nothing"
done
# A picture below the readers' smallest side is refused by them.
expect 1 "$cli" encode small.pgm no8.tsq --method quadtree
[ -e no8.tsq ] && fail "a picture too small wrote no8.tsq"
contains err.txt "at least"

# A search its memory bound cannot hold is refused before it starts.
expect 1 "$cli" encode sample.bmp big.tsq --method quadtree --domain-step 1 --max-memory 1M
contains err.txt "the domain pool of a 256 x 256 picture needs"
[ -e big.tsq ] && fail "a refused search wrote big.tsq"

# A damaged file is named as damaged.
head -c 40 q.tsq > cut.tsq
expect 1 "$cli" info cut.tsq
contains err.txt "cut.tsq: a damaged quadtree file: it is shorter than its header says"

# The files of a job are checked before its search: the search of 768 x 768
# at tolerance 2 on one thread takes far more processor time than the limit,
# a refusal none.
cp q.tsq older.tsq
echo "my notes" >notes.tsq
cp q.tsq readonly.tsq
chmod 444 readonly.tsq
mkdir folder.tsq
expect 0 "$cli" sample big.bmp --width 768 --height 768
while IFS='|' read -r want out flags message; do
  # shellcheck disable=SC2086
  (ulimit -t 3; exec "$cli" encode big.bmp "$out" --method quadtree --tolerance 2 --threads 1 --quiet $flags) \
    >out.txt 2>err.txt
  code=$?
  [ "$code" -eq "$want" ] || fail "encode to '$out' $flags exited $code, not $want at once ($(head -c 300 err.txt))"
  contains err.txt "$message"
done <<CASES
2|picture.png||named as a picture (.png); a quadtree file is named .tsq
2|notes.tsq||exists and is not a quadtree file (--force replaces it)
1|readonly.tsq||readonly.tsq: read-only; it is left as it is (--force replaces it)
1|folder.tsq||folder.tsq: not a regular file
1|missing/out.tsq||missing/out.tsq: create: No such file or directory
1|ok.tsq|--checkpoint missing/job.tmp|missing/job.tmp: create: No such file or directory
2|ok.tsq|--checkpoint notes.tsq|notes.tsq is there already and is not a checkpoint of this job
CASES
[ "$(cat notes.tsq)" = "my notes" ] || fail "a refused job changed notes.tsq"
cmp -s readonly.tsq q.tsq || fail "a refused job changed a read-only file"
[ -e picture.png ] || [ -e ok.tsq ] && fail "a refused job wrote its output"
# A quadtree file there is replaced, a read-only one with --force.
expect 0 "$cli" encode sample.bmp older.tsq --method quadtree --tolerance 8 --quiet
expect 0 "$cli" encode sample.bmp readonly.tsq --method quadtree --tolerance 8 --quiet --force
cmp -s older.tsq readonly.tsq || fail "--force did not write readonly.tsq"
# A damaged checkpoint is named as damaged.
printf 'TMPQ\001' >cut.tmp
expect 1 "$cli" info cut.tmp
contains err.txt "cut.tmp: a damaged quadtree checkpoint: it ends inside its header"

# The search threads run at the niceness asked for.
"$cli" encode big.bmp nice.tsq --method quadtree --tolerance 2 --threads 2 --quiet --nice 7 >/dev/null 2>&1 &
pid=$!
seen=""
for _ in $(seq 1 400); do
  seen=$(cat /proc/$pid/task/*/stat 2>/dev/null | awk '{print $19}' | sort -u | tr '\n' ' ')
  case " $seen" in *" 7 "*) break ;; esac
  sleep 0.02
done
kill -TERM $pid 2>/dev/null
wait $pid 2>/dev/null
case " $seen" in *" 7 "*) ;; *) fail "--nice 7: no thread at 7 ($seen)" ;; esac

# Interrupted with a checkpoint, resumed: the same file as a run left alone.
expect 0 "$cli" encode big.bmp whole.tsq --method quadtree --tolerance 2 --threads 2 --quiet
"$cli" encode big.bmp part.tsq --method quadtree --tolerance 2 --threads 1 --checkpoint job.tmp --quiet \
  >out.txt 2>err.txt &
pid=$!
sleep 1.5
kill -INT $pid
wait $pid
code=$?
echo "interrupted job: exit $code"
if [ "$code" -eq 130 ]; then
  [ -e part.tsq ] && fail "an interrupted job wrote its output"
  expect 0 "$cli" info job.tmp
  contains out.txt "quadtree checkpoint, 768 x 768, 5 contrast and 7 brightness bits, tolerance 2, resume row"
  expect 0 "$cli" resume job.tmp resumed.tsq --quiet
  cmp -s <(body whole.tsq) <(body resumed.tsq) || fail "the resumed job ends in another file"
elif [ "$code" -ne 0 ]; then
  fail "the interrupted job ended with $code"
fi

# A file already there is replaced only when it is a quadtree file, or with
# --force; the refusal leaves it as it was.
echo notes >notes.txt
cp q.tsq keep.tsq
for out in notes.txt pic.bmp; do
  [ -e "$out" ] || cp notes.txt "$out"
  before=$(md5sum <"$out")
  expect 2 "$cli" encode big.bmp "$out" --method quadtree --tolerance 20 --quiet
  [ "$(md5sum <"$out")" = "$before" ] || fail "encode --method quadtree over $out changed it"
done
expect 0 "$cli" encode big.bmp keep.tsq --method quadtree --tolerance 20 --quiet
expect 0 "$cli" encode big.bmp notes.txt --method quadtree --tolerance 20 --quiet --force
expect 0 "$cli" info notes.txt

# OUT fails only at the end (its folder removed while the search runs): the
# result is saved under a new name, said on standard error and in the summary.
mkdir -p end/sub
(cd end && exec "$cli" encode ../big.bmp sub/out.tsq --method quadtree --tolerance 2 --threads 1 --quiet \
  --checkpoint job.tmp --checkpoint-every 1 >out.txt 2>err.txt) &
pid=$!
for _ in $(seq 1 800); do [ -s end/job.tmp ] && break; sleep 0.05; done
[ -s end/job.tmp ] || fail "no checkpoint of the job whose OUT goes"
rm -rf end/sub
wait $pid
code=$?
[ "$code" -eq 1 ] || fail "a job whose OUT went exited $code, not 1"
contains end/err.txt "sub/out.tsq: create: No such file or directory"
contains end/err.txt "the transform set is saved as out-kept.tsq instead"
contains end/out.txt "-> out-kept.tsq"
cmp -s <(body whole.tsq) <(body end/out-kept.tsq) || fail "the result kept as out-kept.tsq is not the encoding"

[ "$failures" -eq 0 ] && echo "all passed"
exit "$failures"
