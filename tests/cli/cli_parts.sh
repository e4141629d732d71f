#!/usr/bin/env bash
# encode --part K/N and merge: the parts, merged in any order, give the file
# of one whole encoding (its encoding seconds, bytes 12-15, aside) for every
# method, the quadtree's .tsq too; parts that do not belong together are refused by name and nothing
# is written.
# Usage: cli_parts.sh TESSARAN_CLI
set -u
cli=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
# The file without its seconds.
body() { { head -c 12 "$1"; tail -c +17 "$1"; } | md5sum; }
# A quadtree file's figures and blocks, as info gives them, without its
# seconds and its name.
qbody() {
  { "$cli" info "$1" --json | sed 's/"file":"[^"]*",//; s/"encodingSeconds":[0-9]*,//'
    "$cli" info "$1" --blocks --json; } | md5sum
}

"$cli" sample pic.bmp --width 264 --height 300 && "$cli" sample other.bmp --width 264 --height 296 ||
  { echo "FAIL: fixtures"; exit 1; }
for method in classical fast "mc --seed 99"; do
  # shellcheck disable=SC2086
  "$cli" encode pic.bmp whole.tsi --method $method --threads 2 --quiet >/dev/null || fail "$method: whole"
  for n in 1 4; do
    parts=()
    for ((k = n; k >= 1; k--)); do
      # shellcheck disable=SC2086
      "$cli" encode pic.bmp "p$k.tsp" --part "$k/$n" --method $method --threads 2 --quiet || fail "$method: part $k/$n"
      parts+=("p$k.tsp")
    done
    "$cli" merge "${parts[@]}" merged.tsi || fail "$method $n: merge"
    [ "$(body whole.tsi)" = "$(body merged.tsi)" ] || fail "$method in $n parts: merged file differs"
    rm -f merged.tsi p*.tsp
  done
done

# The quadtree, by rows of tiles (300 high: 10 of them).
"$cli" encode pic.bmp whole.tsq --method quadtree --tolerance 5 --threads 2 --quiet >/dev/null || fail "quadtree: whole"
for n in 1 3 10; do
  parts=()
  for ((k = n; k >= 1; k--)); do
    "$cli" encode pic.bmp "q$k.tsp" --part "$k/$n" --method quadtree --tolerance 5 --threads 2 --quiet ||
      fail "quadtree: part $k/$n"
    parts+=("q$k.tsp")
  done
  "$cli" merge "${parts[@]}" merged.tsq || fail "quadtree $n: merge"
  [ "$(qbody whole.tsq)" = "$(qbody merged.tsq)" ] || fail "quadtree in $n parts: merged file differs"
  rm -f merged.tsq q*.tsp
done
"$cli" encode pic.bmp q2.tsp --part 2/3 --method quadtree --quiet || fail "quadtree part 2/3"

for k in 1 2 3; do "$cli" encode pic.bmp "p$k.tsp" --part "$k/3" --quiet || fail "part $k/3"; done
"$cli" encode other.bmp o3.tsp --part 3/3 --quiet || fail "other part"
"$cli" encode pic.bmp b3.tsp --part 3/3 --contrast 6 --quiet || fail "other settings part"
head -c 500 p2.tsp >cut.tsp
cp p2.tsp flip.tsp && printf '\x55' | dd of=flip.tsp bs=1 seek=300 conv=notrunc 2>/dev/null
# One line per case: PARTS|WHAT the message says.
while IFS='|' read -r parts what; do
  # shellcheck disable=SC2086
  "$cli" merge $parts out.tsi 2>err.txt
  code=$?
  [ "$code" = 1 ] || fail "merge $parts: exit $code, not 1"
  grep -qF -- "$what" err.txt || fail "merge $parts: '$(cat err.txt)' lacks '$what'"
  [ ! -e out.tsi ] || { fail "merge $parts wrote out.tsi"; rm -f out.tsi; }
done <<'CASES'
p1.tsp p2.tsp o3.tsp|o3.tsp: a part of another picture than p1.tsp
p1.tsp p2.tsp b3.tsp|b3.tsp: other settings
p1.tsp p2.tsp p2.tsp p3.tsp|p2.tsp: part 2 of 3 is given twice
p1.tsp p3.tsp|part 2 of 3 is missing
p1.tsp cut.tsp p3.tsp|cut.tsp: damaged
p1.tsp flip.tsp p3.tsp|flip.tsp: damaged
p1.tsp pic.bmp p3.tsp|pic.bmp: not a part file
p1.tsp q2.tsp p3.tsp|q2.tsp: a part of a quadtree encoding, not of a fixed-grid one
q2.tsp p1.tsp|p1.tsp: a part of a fixed-grid encoding, not of a quadtree one
CASES

# Usage: M.C. without a seed, a part beyond the count or the rows (of
# tiles, for the quadtree), a target size for the quadtree, one method's
# settings with another.
for args in "--part 1/2 --method mc" "--part 3/2" "--part 0/2" "--part 1/39" "--part 2" \
  "--part 1/11 --method quadtree" "--part 1/2 --method quadtree --bpp 1" "--part 1/2 --method quadtree --seed 3" \
  "--part 1/2 --tolerance 3"; do
  # shellcheck disable=SC2086
  "$cli" encode pic.bmp x.tsp $args --quiet 2>err.txt
  code=$?
  [ "$code" = 2 ] || fail "encode $args: exit $code, not 2: $(cat err.txt)"
  [ ! -e x.tsp ] || { fail "encode $args wrote x.tsp"; rm -f x.tsp; }
done

# A part is written only where a part file or nothing lies, unless --force.
cp pic.bmp keep.bmp
echo notes >notes.txt
for out in keep.bmp notes.txt; do
  before=$(md5sum "$out")
  "$cli" encode keep.bmp "$out" --part 1/2 --quiet 2>err.txt
  code=$?
  [ "$code" = 2 ] || fail "part over $out: exit $code, not 2"
  [ "$(md5sum "$out")" = "$before" ] || fail "part over $out changed it"
done
# A quadtree merge writes only where a quadtree file or nothing lies.
before=$(md5sum notes.txt)
"$cli" merge q2.tsp notes.txt 2>err.txt
code=$?
[ "$code" = 2 ] || fail "quadtree merge over notes.txt: exit $code, not 2"
[ "$(md5sum notes.txt)" = "$before" ] || fail "quadtree merge over notes.txt changed it"
"$cli" encode pic.bmp p1.tsp --part 1/3 --quiet || fail "part over a part file"
"$cli" encode pic.bmp notes.txt --part 1/3 --quiet --force && "$cli" merge notes.txt p2.tsp p3.tsp forced.tsi ||
  fail "--force: part over another file"

[ "$failures" = 0 ] || { echo "$failures failure(s)"; exit 1; }
echo "all part checks passed"
