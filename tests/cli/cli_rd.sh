#!/usr/bin/env bash
# tessaran-cli rd from the outside: a small batch with a picture that does
# not read, killed while it runs and run again into the same table; tables
# that are not its own refused; the chart written with no display.
set -u
cli=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
unset DISPLAY WAYLAND_DISPLAY
failures=0

fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
expect() {
  local want=$1; shift
  "$@" >out.txt 2>err.txt
  local got=$?
  [ "$got" -eq "$want" ] || fail "exit $got, not $want: $* ($(head -c 300 err.txt))"
}
contains() { grep -q -- "$2" "$1" || fail "$1 lacks '$2': $(head -c 300 "$1")"; }

mkdir pictures
"$cli" sample pictures/a.bmp --width 256 --height 256 || fail "sample a"
"$cli" sample pictures/b.png --width 272 --height 256 || fail "sample b"
echo "not a picture" > pictures/c.bmp
codecs=jpeg
"$cli" rd --help | grep -q "^  webp .*quality" && codecs=jpeg,webp
plan=(rd pictures --methods classical,fast --codecs "$codecs" --sweep "jpeg=q10,q30,q50,q70"
      --jobs 1 --threads 1 --quiet)
points_per_picture=$((12 + $( [ "$codecs" = jpeg ] && echo 0 || echo 10 )))

# Killed while it runs: wait (at most a while) for its first rows, then kill.
"$cli" "${plan[@]}" --csv table.csv >/dev/null 2>&1 &
pid=$!
for _ in $(seq 1 600); do
  [ -f table.csv ] && [ "$(wc -l < table.csv)" -ge 3 ] && break
  kill -0 $pid 2>/dev/null || break
  sleep 0.05
done
# While it runs, a second run into the same table is refused.
if kill -0 $pid 2>/dev/null; then
  expect 2 "$cli" "${plan[@]}" --csv table.csv
  contains err.txt "another run is writing"
fi
{ kill -KILL $pid; wait $pid; } 2>/dev/null
before=$(grep -c . table.csv)
[ "$before" -ge 1 ] || fail "the killed run left no table"

# Run again: it goes on, codes nothing twice, and reports c.bmp on its row.
expect 1 "$cli" "${plan[@]}" --csv table.csv --plot chart.png
contains err.txt "c.bmp"
head -1 table.csv | grep -qx "picture,codec,setting,width,height,bytes,bpp,psnr,ssim,mse,encode_seconds,decode_seconds,error" ||
  fail "the table's header: $(head -1 table.csv)"
for p in a.bmp b.png; do
  n=$(grep -c "^pictures/$p,[a-z]" table.csv)
  [ "$n" -eq "$points_per_picture" ] || fail "$p has $n measured rows, not $points_per_picture"
done
dupes=$(grep -v ',$' table.csv | cut -d, -f1-3 | sort | uniq -d | grep -v '^pictures/c.bmp,,$')
[ -z "$dupes" ] || fail "points coded twice: $dupes"
grep -q '^pictures/c.bmp,,,.*[A-Za-z]' table.csv || fail "c.bmp has no row with its reason"
contains out.txt "BD against jpeg"
contains out.txt "classical .*mean of 2 of 3"
[ "$(head -c 8 chart.png | od -An -tx1 | tr -d ' \n')" = "89504e470d0a1a0a" ] || fail "chart.png is no PNG"

# Run once more: every point is there, nothing is coded, only c.bmp again.
lines=$(wc -l < table.csv)
expect 1 "$cli" "${plan[@]}" --csv table.csv
[ "$(wc -l < table.csv)" -eq $((lines + 1)) ] || fail "a finished batch coded points again"

# Tables that are not its own, and names of the pictures: refused, untouched.
echo "keep me" > notes.csv
"$cli" rd pictures/a.bmp --methods none --codecs jpeg --json table.json --quiet >/dev/null 2>&1 || fail "json table"
cp table.json table-copy.json
sum=$(md5sum notes.csv table.csv table.json)
expect 2 "$cli" rd pictures/a.bmp --methods none --codecs jpeg --csv notes.csv --quiet
contains err.txt "not a result table"
expect 2 "$cli" rd pictures/a.bmp --methods none --codecs jpeg --json table.csv --quiet
expect 2 "$cli" rd pictures/a.bmp --methods none --codecs jpeg --csv table.json --quiet
expect 2 "$cli" rd pictures/a.bmp --methods none --codecs jpeg --csv pictures/a.bmp --quiet
[ "$sum" = "$(md5sum notes.csv table.csv table.json)" ] || fail "a refused run changed a file"
expect 2 "$cli" rd pictures/a.bmp --codecs gif
expect 2 "$cli" rd pictures/a.bmp --sweep "fast=5/9"

exit $((failures > 0))
