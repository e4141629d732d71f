#!/usr/bin/env bash
# tessaran-cli info --blocks and decode --trace: the facts of the
# workbench's views from a terminal, and their refusals.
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
lines() { [ "$(wc -l <"$1")" -eq "$2" ] || fail "$1 has $(wc -l <"$1") lines, not $2"; }

expect 0 "$cli" sample sample.bmp --width 264 --height 256
expect 0 "$cli" encode sample.bmp set.tsi --method fast --quiet

# One line per block (33 x 32), in grid order; the last column starts at 256.
expect 0 "$cli" info --blocks set.tsi
lines out.txt 1056
head -1 out.txt | grep -Eq '^block 0 at 0,0: domain [0-9]+,[0-9]+, [a-z].* \([0-7]\), scale -?[0-9]+ = -?[0-9.]+, offset [0-9]+ = [0-9]+$' ||
  fail "first block line: $(head -1 out.txt)"
sed -n 33p out.txt | grep -q '^block 32 at 256,0: ' || fail "last column: $(sed -n 33p out.txt)"
expect 0 "$cli" info --blocks --json set.tsi
lines out.txt 1056
grep -Evq '^\{"block":[0-9]+,"x":[0-9]+,"y":[0-9]+,"domainX":[0-9]+,"domainY":[0-9]+,"isometry":[0-7],"isometryWords":"[^"]+","scaleIndex":-?[0-9]+,"scale":-?[0-9.]+,"offsetIndex":[0-9]+,"offset":[0-9.]+\}$' out.txt &&
  fail "a JSON line of another shape: $(grep -Ev '^\{"block"' out.txt | head -1)"
expect 1 "$cli" info --blocks sample.bmp
contains err.txt "is a picture"

# Without a reference: the change from iteration to iteration, 1 to N.
expect 0 "$cli" decode set.tsi plain.bmp --iterations 12 --trace
lines out.txt 12
head -1 out.txt | grep -Eq '^iteration 1  change MSE [0-9.]+  PSNR [0-9.]+ dB$' || fail "change line: $(head -1 out.txt)"
# With one: 0 to N, and the last is what compare says of the picture written.
expect 0 "$cli" decode set.tsi traced.bmp --iterations 12 --trace --reference sample.bmp --json
lines out.txt 13
head -1 out.txt | grep -Eq '^\{"iteration":0,"mse":[0-9.]+,"psnr":[0-9.]+\}$' || fail "JSON trace line: $(head -1 out.txt)"
last=$(tail -1 out.txt | sed 's/.*"mse":\([0-9.]*\).*/\1/')
cmp -s plain.bmp traced.bmp || fail "the trace changed the picture decoded"
expect 0 "$cli" compare sample.bmp traced.bmp --json
contains out.txt "\"mse\":$last,"
expect 0 "$cli" decode set.tsi half.bmp --iterations 2 --size half --trace --reference sample.bmp
lines out.txt 3

# A reference of another size, one that is no picture, one without --trace.
expect 0 "$cli" sample other.bmp --width 256 --height 256
expect 1 "$cli" decode set.tsi x.bmp --trace --reference other.bmp
contains err.txt "other.bmp is 256 x 256 pixels, but the compressed picture is 264 x 256 pixels"
echo "not a picture" >notes.txt
expect 1 "$cli" decode set.tsi x.bmp --trace --reference notes.txt
contains err.txt "Service unknown for notes.txt"
expect 1 "$cli" decode set.tsi x.bmp --trace --reference set.tsi
contains err.txt "is a compressed file, not a picture"
expect 2 "$cli" decode set.tsi x.bmp --reference sample.bmp
[ -e x.bmp ] && fail "a refused decoding wrote x.bmp"

if [ "$failures" -ne 0 ]; then
  echo "$failures failure(s)"
  exit 1
fi
echo "all passed"
