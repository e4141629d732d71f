#!/usr/bin/env bash
# tessaran-cli from the outside: every subcommand's main path and errors, and
# an interrupted encoding resumed into the same file.
set -u
cli=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
failures=0

fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
# expect CODE COMMAND...: runs the command, checks its exit code.
expect() {
  local want=$1; shift
  "$@" >out.txt 2>err.txt
  local got=$?
  [ "$got" -eq "$want" ] || fail "exit $got, not $want: $* ($(head -c 300 err.txt))"
}
contains() { grep -q -- "$2" "$1" || fail "$1 lacks '$2': $(head -c 300 "$1")"; }

# sample, info, encode with every method, decode, compare.
expect 0 "$cli" sample sample.bmp
expect 0 "$cli" info sample.bmp
contains out.txt "BMP picture, 256 x 256, 1024 range blocks"
expect 0 "$cli" encode sample.bmp fast.tsi --method fast --quiet
contains out.txt " MSE [0-9.]*  PSNR [0-9.]* dB  SSIM 0\.[0-9]*  .* bpp"
grep -q "RMSE" out.txt && fail "the summary calls the mean squared error RMSE"
contains out.txt "Fast compression"
[ "$(stat -c %s fast.tsi)" -eq 3986 ] || fail "fast.tsi is $(stat -c %s fast.tsi) bytes, not 3986"
expect 0 "$cli" encode sample.bmp mc.tsi --method mc --range 20 --seed 7 --contrast 6 --brightness 8 --json
contains out.txt '"method":"mc"'
contains out.txt '"bytes":4242'
contains out.txt '"psnr":'
expect 0 "$cli" encode sample.bmp mc2.tsi --method mc --range 20 --seed 7 --contrast 6 --brightness 8 --quiet
cmp -s <(tail -c +17 mc.tsi) <(tail -c +17 mc2.tsi) || fail "two M.C. runs with one seed differ"
expect 0 "$cli" info fast.tsi --json
contains out.txt '"kind":"compressed"'
contains out.txt '"blocks":1024'
expect 0 "$cli" decode fast.tsi decoded.bmp
[ "$(stat -c %s decoded.bmp)" -eq 66614 ] || fail "decoded.bmp has the wrong size"
expect 0 "$cli" compare sample.bmp decoded.bmp --json
contains out.txt '"meanSquaredError":'
rmse=$(sed -n 's/.*"meanSquaredError":\([0-9]*\).*/\1/p' out.txt)
[ -n "$rmse" ] && [ "$rmse" -lt 100 ] || fail "decoded picture too far from the source (RMSE $rmse)"
expect 0 "$cli" decode fast.tsi double.bmp --size double --iterations 5 --start sample.bmp
[ "$(stat -c %s double.bmp)" -eq $((1078 + 512 * 512)) ] || fail "double.bmp has the wrong size"
expect 0 "$cli" decode fast.tsi half.bmp --size half --iterations 0
[ "$(stat -c %s half.bmp)" -eq $((1078 + 128 * 128)) ] || fail "half.bmp has the wrong size"

expect 0 "$cli" compare sample.bmp decoded.bmp
contains out.txt "MSE [0-9.]*  RMSE [0-9.]*  PSNR"
expect 0 "$cli" --version
contains out.txt "^tessaran-cli [0-9][0-9.]*$"
contains out.txt "^encoder kernels: "
[ ! -s err.txt ] || fail "--version wrote to standard error"

# Names under which a job would write over a file not its own: refused with
# exit 2 before anything starts, naming both paths, and the files untouched.
cp sample.bmp photo.bmp
expect 0 "$cli" sample holiday.bmp --width 300
echo "keep me" > notes.tmp
cmp_before=$(md5sum photo.bmp holiday.bmp notes.tmp)
while IFS='|' read -r args message; do
  # shellcheck disable=SC2086
  expect 2 "$cli" $args --method fast --quiet
  contains err.txt "$message"
done <<'CASES'
encode photo.bmp photo.bmp|the output 'photo.bmp' would replace the input 'photo.bmp'
encode photo.bmp ./photo.bmp|would replace the input 'photo.bmp'
encode photo.bmp photo.tsi --checkpoint photo.tmp|the checkpoint's picture 'photo.bmp' would replace the input 'photo.bmp'
encode sample.bmp s.tsi --checkpoint holiday.v2.tmp|the checkpoint's picture 'holiday.bmp' exists and is not the picture of 'sample.bmp'
encode photo.bmp p.tsi --checkpoint pic.bmp|the checkpoint 'pic.bmp' and its picture 'pic.bmp' would be one file
encode photo.bmp p.tsi --checkpoint p.tsi|the checkpoint 'p.tsi' would be the output 'p.tsi'
encode photo.bmp p.tsi --checkpoint notes.tmp|the checkpoint 'notes.tmp' exists and is not a checkpoint of this picture 'photo.bmp'
CASES
expect 2 "$cli" decode fast.tsi fast.tsi --format bmp
contains err.txt "the output 'fast.tsi' would replace the input 'fast.tsi'"
[ "$cmp_before" = "$(md5sum photo.bmp holiday.bmp notes.tmp)" ] || fail "a refused job changed a file"
[ ! -e p.tsi ] && [ ! -e pic.bmp ] && [ ! -e s.tsi ] || fail "a refused job wrote a file"

# Special files as input: refused at once with what they are.
mkfifo pipe.bmp
expect 1 timeout 10 "$cli" encode pipe.bmp x.tsi
contains err.txt "pipe.bmp: is a FIFO (named pipe), not a regular file"
expect 1 timeout 10 "$cli" info /dev/zero
contains err.txt "is a device, not a regular file"

# A name that is not UTF-8 is escaped in JSON one documented way.
cp sample.bmp "$(printf 'caf\xe9.bmp')"
expect 0 "$cli" info "$(printf 'caf\xe9.bmp')" --json
contains out.txt '"file":"caf\\udce9.bmp"'

# A decoding that needs more memory than allowed is refused with the size.
expect 1 "$cli" decode fast.tsi big-decoded.bmp --size double --max-memory 300K
contains err.txt "Decoding to a 512 x 512 picture needs"
contains err.txt "more than the bound of 300.0 KB"
[ ! -e big-decoded.bmp ] || fail "a refused decoding wrote its picture"
expect 2 "$cli" decode fast.tsi x.bmp --max-memory lots
# Every command takes the one budget, and reading asks it before allocating.
expect 1 "$cli" info sample.bmp --max-memory 32K
contains err.txt "sample.bmp: a 256 x 256 picture needs"
contains err.txt "more than the bound of 32.0 KB"
expect 1 "$cli" compare sample.bmp decoded.bmp --max-memory=100K
contains err.txt "decoded.bmp: a 256 x 256 picture needs"
expect 1 "$cli" sample wide.bmp --width 8192 --height 8192 --max-memory 64M
contains err.txt "a 8192 x 8192 picture needs"
[ ! -e wide.bmp ] || fail "a refused sample wrote its picture"
# Sizes no reader takes back are not written; nor is a name that is only an extension.
expect 2 "$cli" sample small.bmp --width 200
[ ! -e small.bmp ] || fail "sample wrote a picture no command reads"
expect 2 "$cli" decode fast.tsi .png
contains err.txt "only an extension"
[ ! -e .png ] || fail "decode wrote a file named .png"

# Pictures in the formats of other programs, in and out, and '-' for
# standard output.
expect 0 "$cli" sample sample.png
[ "$(head -c 4 sample.png | tail -c 3)" = "PNG" ] || fail "sample.png is no PNG"
expect 0 "$cli" sample - --format pgm
[ "$(head -c 2 out.txt)" = "P5" ] || fail "sample - --format pgm wrote no PGM"
[ ! -s err.txt ] || fail "a picture to standard output wrote to standard error: $(head -c 300 err.txt)"
cp out.txt sample.pgm
expect 0 "$cli" sample -
cmp -s out.txt sample.bmp || fail "sample - is not the BMP sample writes"
for picture in sample.png sample.pgm; do
  expect 0 "$cli" compare sample.bmp "$picture"
  contains out.txt "MSE 0 .*(identical)"
  contains out.txt "read from 8-bit grey"
done
# A GIF, which Qt reads but does not write, where ImageMagick is at hand.
if command -v convert >/dev/null && convert sample.bmp sample.gif 2>/dev/null; then
  expect 0 "$cli" compare sample.bmp sample.gif
  contains out.txt "(identical)  (sample.gif read from 8-bit grey GIF)"
fi
expect 0 "$cli" info sample.png
contains out.txt "sample.png: PNG picture, 256 x 256, 1024 range blocks, read from 8-bit grey PNG"
expect 0 "$cli" encode sample.png png.tsi --method fast --quiet --json
contains out.txt '"sourceFormat":"PNG"'
contains out.txt '"conversion":"read from 8-bit grey PNG"'
cmp -s <(tail -c +17 fast.tsi) <(tail -c +17 png.tsi) || fail "the PNG of a picture encodes otherwise than its BMP"
expect 0 "$cli" decode fast.tsi decoded.png
expect 0 "$cli" decode fast.tsi decoded.pgm
expect 0 "$cli" decode fast.tsi - --format png
cmp -s out.txt decoded.png || fail "decode - --format png differs from decoded.png"
for picture in decoded.png decoded.pgm; do
  expect 0 "$cli" compare decoded.bmp "$picture"
  contains out.txt "(identical)"
done
expect 2 "$cli" decode fast.tsi decoded.jpg
contains err.txt "written as .bmp, .png or .pgm"
expect 2 "$cli" sample x.png --format gif
printf '\x89PNG\r\n\x1a\n' > broken.png
expect 1 "$cli" encode broken.png x.tsi
contains err.txt "broken.png: the PNG picture cannot be read"
expect 1 "$cli" info broken.png
contains err.txt "broken.png: the PNG picture cannot be read"
[ ! -s out.txt ] || fail "a refusal wrote to standard output"

# Errors: usage, unreadable, of no kind, of the wrong kind.
expect 2 "$cli"
expect 2 "$cli" frobnicate
expect 2 "$cli" encode sample.bmp
expect 2 "$cli" encode sample.bmp x.tsi --method best
expect 2 "$cli" encode sample.bmp x.tsi --range 5
expect 2 "$cli" resume a.tmp x.tsi --method fast
expect 0 "$cli" encode --help
contains out.txt "usage: tessaran-cli encode"
for c in resume decode info compare sample; do expect 0 "$cli" "$c" --help; done
echo "just some text" > notes.txt
expect 1 "$cli" info notes.txt
contains err.txt "Service unknown for notes.txt"
expect 1 "$cli" encode notes.txt x.tsi
contains err.txt "Service unknown for notes.txt"
expect 1 "$cli" encode missing.bmp x.tsi
contains err.txt "missing.bmp"
expect 1 "$cli" decode sample.bmp x.bmp
contains err.txt "is a picture, not a compressed file"
printf 'BM' > short.bmp
expect 1 "$cli" info short.bmp
contains err.txt "Read error"
expect 1 "$cli" encode sample.bmp /nonexistent-folder/x.tsi --method fast --quiet
[ ! -e x.tsi ] || fail "a failed encoding left a file"

# A checkpoint that cannot be written (its folder removed once the job has
# started): reported, and the encoding goes on (never left paused), so a
# later interrupt still ends it.
expect 0 "$cli" sample big.bmp --width 1024 --height 1024
mkdir vanishing-folder
"$cli" encode big.bmp big.tsi --threads 1 --quiet --checkpoint vanishing-folder/job.tmp --checkpoint-every 1 \
  >/dev/null 2>err.txt &
pid=$!
for _ in $(seq 1 200); do [ -s vanishing-folder/job.tmp ] && break; sleep 0.05; done
rm -rf vanishing-folder
for _ in $(seq 1 200); do grep -q "checkpoint not written" err.txt && break; sleep 0.05; done
contains err.txt "checkpoint not written"
contains err.txt "vanishing-folder/job.tmp"
kill -INT "$pid" 2>/dev/null
wait "$pid"
code=$?
# The last checkpoint failed too: the job is lost, and nothing says it goes on.
[ "$code" -eq 3 ] || fail "encode with a failing checkpoint exited $code after an interrupt, not 3"
contains err.txt "the last checkpoint could not be written"
! grep -q "goes on" err.txt || fail "a lost job was said to go on: $(cat err.txt)"
contains err.txt "periods below 10 s"

# Interrupt, then resume: the same file as an uninterrupted run, the
# seconds in bytes 12-15 aside. The picture is large enough that one thread
# takes several checkpoint periods even on a fast machine (the result does
# not depend on the thread count, so the other runs use all cores).
# The source is a PNG: its checkpoint's picture is a BMP all the same.
# Under an emulator (TESSARAN_CLI_EMULATED=1) a quarter of the picture is
# slow enough.
side=512
[ "${TESSARAN_CLI_EMULATED:-0}" = 1 ] && side=256
expect 0 "$cli" sample source.png --width $side --height $side
expect 0 "$cli" encode source.png whole.tsi --quiet
"$cli" encode source.png cut.tsi --threads 1 --quiet --checkpoint job.tmp --checkpoint-every 1 >/dev/null 2>err.txt &
pid=$!
for _ in $(seq 1 600); do [ -s job.tmp ] && break; sleep 0.05; done
kill -INT "$pid" 2>/dev/null
wait "$pid"
code=$?
[ "$code" -eq 130 ] || fail "interrupted encode exited $code, not 130 ($(head -c 300 err.txt))"
[ ! -e cut.tsi ] || fail "an interrupted encoding left its output file"
[ -s job.tmp ] && [ -s job.bmp ] || fail "no checkpoint pair written"
[ "$(head -c 2 job.bmp)" = "BM" ] || fail "the checkpoint's picture is no BMP"
expect 0 "$cli" info job.tmp --json
contains out.txt '"kind":"checkpoint"'
contains out.txt '"pictureFits":true'
expect 0 "$cli" resume job.tmp resumed.tsi --quiet
cmp -s <(head -c 12 whole.tsi) <(head -c 12 resumed.tsi) || fail "resumed header differs"
cmp -s <(tail -c +17 whole.tsi) <(tail -c +17 resumed.tsi) || fail "resumed transform set differs"
# A job whose search has ended (the window marks its pair so, with the error
# figure) is written out as the pair holds it, with no search: a search
# would have gone on from the interrupted row and changed the maps there.
cp job.tmp finished.tmp
cp job.bmp finished.bmp
printf 'FIN\0\x39\x30\0\0' >>finished.tmp
expect 0 "$cli" info finished.tmp
contains out.txt "; finished, error figure 12345"
(ulimit -t 3; exec "$cli" resume finished.tmp finished.tsi --threads 1 --quiet) >out.txt 2>err.txt ||
  fail "resume of a finished job failed: $(head -c 300 err.txt)"
contains err.txt "finished.tmp holds a finished job (error figure 12345"
contains err.txt "without a new search"
[ "$(tail -c 2 finished.tsi | od -An -tu2 | tr -d ' ')" = 12345 ] || fail "the finished job's error figure was not kept"
seconds=$("$cli" info finished.tmp --json | sed 's/.*"elapsedSeconds":\([0-9]*\).*/\1/')
[ "$(head -c 16 finished.tsi | tail -c 4 | od -An -tu4 | tr -d ' ')" = "$seconds" ] ||
  fail "the finished job's seconds were not kept"
"$cli" info finished.tmp --blocks | sed 's/, best error [0-9]*$//' >held.txt
"$cli" info finished.tsi --blocks >written.txt
cmp -s held.txt written.txt || fail "the finished job's transform set is not the one its pair holds"
rm -f job.bmp
expect 1 "$cli" resume job.tmp again.tsi --quiet
contains err.txt "job.bmp, is missing"

if [ "$failures" -ne 0 ]; then
  echo "$failures failure(s)"
  exit 1
fi
echo "all passed"
