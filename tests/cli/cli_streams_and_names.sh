#!/usr/bin/env bash
# '-' and names across the commands of tessaran-cli: standard input and
# output alike in every command, a file named '-' never touched, messages that
# name the path as given, outputs that would replace a picture or a file of
# the user's refused, pictures of any size where they are only looked at.
# Usage: cli_streams_and_names.sh TESSARAN_CLI COMPLETION_SCRIPT
set -u
cli=$1
completion=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
failures=0

fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
contains() { grep -q -- "$2" "$1" || fail "$1 lacks '$2': $(head -c 300 "$1")"; }
lacks() { ! grep -q -- "$2" "$1" || fail "$1 holds '$2': $(head -c 300 "$1")"; }

# An 8-bit grey BMP of any size, written byte by byte (sample draws 256 x 256
# and more): small_bmp WIDTH HEIGHT FILE, WIDTH a multiple of 4.
le() { local v=$1 n=$2 i; for ((i = 0; i < n; i++)); do printf '\\x%02x' $(((v >> (8 * i)) & 255)); done; }
small_bmp() {
  local w=$1 h=$2 i
  {
    printf '%b' "BM$(le $((1078 + w * h)) 4)$(le 0 4)$(le 1078 4)$(le 40 4)$(le "$w" 4)$(le "$h" 4)$(le 1 2)$(le 8 2)"
    printf '%b' "$(le 0 4)$(le $((w * h)) 4)$(le 0 4)$(le 0 4)$(le 256 4)$(le 0 4)"
    for ((i = 0; i < 256; i++)); do printf '%b' "$(le $((i * 65793)) 4)"; done
    head -c $((w * h)) /dev/zero | tr '\0' '\200'
  } >"$3"
}
small_bmp 64 256 small.bmp
"$cli" sample sample.bmp && "$cli" sample sample.png &&
  "$cli" encode sample.bmp fast.tsi --method fast --quiet >/dev/null &&
  "$cli" decode fast.tsi decoded.bmp || { echo "FAIL: fixtures"; exit 1; }
# A file named '-', which '-' must never mean.
cp sample.bmp ./-
before=$(md5sum ./- | cut -d' ' -f1)

# One line per case: CODE|STDIN|COMMAND|WHERE|WHAT. The command reads STDIN
# (a file, or 'none' for an empty pipe) and writes out.bin and err.txt; the
# exit code is CODE; WHERE (out, err, cmp or file) says what WHAT is: a text
# out.bin or err.txt holds, the file out.bin equals, or a file written.
while IFS='|' read -r code input command where what; do
  [ -z "$code" ] && continue
  [ "$input" = none ] && input=/dev/null
  # shellcheck disable=SC2086
  "$cli" $command <"$input" >out.bin 2>err.txt
  got=$?
  [ "$got" -eq "$code" ] || { fail "exit $got, not $code: $command < $input ($(head -c 300 err.txt))"; continue; }
  case $where in
  out) contains out.bin "$what" ;;
  err) contains err.txt "$what" ;;
  cmp) cmp -s out.bin "$what" || fail "$command < $input: standard output is not $what" ;;
  file) [ -s "$what" ] || fail "$command < $input wrote no $what" ;;
  esac
done <<'CASES'
0|sample.png|info -|out|^standard input: PNG picture, 256 x 256
0|fast.tsi|info - --json|out|"file":"-","kind":"compressed"
0|sample.bmp|info ./-|out|^./-: BMP picture
0|sample.png|compare - sample.bmp|out|(identical)  (standard input read from 8-bit grey PNG)
0|sample.bmp|compare sample.bmp -|out|(identical)
2|sample.bmp|compare - -|err|can be read only once
0|fast.tsi|decode - -|cmp|decoded.bmp
0|fast.tsi|decode - out.bmp|file|out.bmp
0|sample.bmp|decode fast.tsi - --iterations 0 --start -|out|^BM
2|sample.bmp|resume - x.tsi|err|JOB.tmp cannot be '-'
0|none|sample -|cmp|sample.bmp
0|sample.bmp|encode - - --method fast --quiet|out|^FRC
0|sample.bmp|encode - - --method fast --quiet --json|err|"output":"-"
0|sample.png|encode - piped.tsi --method fast --quiet|out|-> piped.tsi  (read from 8-bit grey PNG)
0|sample.bmp|encode - - --method quadtree --quiet|out|^FRQT
0|sample.bmp|encode - - --method quadtree --quiet --json|err|"output":"-"
1|none|info -|err|Service unknown for standard input
1|none|encode - x.tsi|err|Service unknown for standard input
CASES
[ "$before" = "$(md5sum ./- | cut -d' ' -f1)" ] || fail "a command wrote over the file named '-'"
"$cli" encode - - --method fast --quiet <sample.bmp >piped-out.tsi 2>/dev/null
cmp -s <(tail -c +17 fast.tsi) <(tail -c +17 piped-out.tsi) || fail "encode - - differs from encode of the file"
[ "$before" = "$(md5sum ./- | cut -d' ' -f1)" ] || fail "encode - - wrote over the file named '-'"
# An endless pipe stops at the memory budget.
head -c 3000000 /dev/zero | "$cli" info - --max-memory 1M >out.bin 2>err.txt
[ $? -eq 1 ] || fail "info - read more than --max-memory"
contains err.txt "the data on standard input needs .* more than the bound of 1.0 MB (--max-memory)"
# Standard input by its device name, from a pipe: refused, pointing at '-'.
cat sample.bmp | "$cli" info /dev/stdin >out.bin 2>err.txt
contains err.txt "/dev/stdin: is a FIFO (named pipe), not a regular file; '-' reads standard input"

# Messages name the path as given, folders and all, control characters
# escaped; info's line keeps every figure whatever the path's length.
mkdir -p one/two
echo "just some text" >one/two/notes.txt
printf 'BM' >one/two/short.bmp
printf '\x89PNG\r\n\x1a\n' >one/two/broken.png
cp sample.bmp "$(printf 'line\nbreak.bmp')"
long=$(printf 'd%.0s' $(seq 1 120))/$(printf 'e%.0s' $(seq 1 120))/$(printf 'f%.0s' $(seq 1 120))/$(printf 'g%.0s' $(seq 1 120))/$(printf 'h%.0s' $(seq 1 120))
mkdir -p "$long" && cp sample.bmp "$long/picture.bmp"
while IFS='|' read -r code command where what; do
  [ -z "$code" ] && continue
  # shellcheck disable=SC2086
  "$cli" $command >out.bin 2>err.txt </dev/null
  got=$?
  [ "$got" -eq "$code" ] || { fail "exit $got, not $code: $command ($(head -c 300 err.txt))"; continue; }
  case $where in
  out) contains out.bin "$what" ;;
  err) contains err.txt "$what" ;;
  esac
done <<'CASES'
1|info one/two/notes.txt|err|Service unknown for one/two/notes.txt
1|encode one/two/notes.txt x.tsi|err|Service unknown for one/two/notes.txt
1|info one/two/short.bmp|err|one/two/short.bmp: Read error
1|compare one/two/broken.png sample.bmp|err|one/two/broken.png: the PNG picture cannot be read
1|decode one/two/notes.txt x.bmp|err|Service unknown for one/two/notes.txt
1|info one/two/missing.bmp|err|one/two/missing.bmp
1|decode sample.bmp x.bmp|err|sample.bmp is a picture, not a compressed file
0|info small.bmp|out|small.bmp: BMP picture, 64 x 256, 256 range blocks
0|compare small.bmp small.bmp|out|64x256  MSE 0
1|encode small.bmp small.tsi|err|small.bmp: the picture is 64 x 256 pixels; it must be at least 256 x 256
1|encode sample.bmp one/missing/x.tsq --method quadtree --quiet|err|one/missing/x.tsq: create: No such file or directory
0|decode fast.tsi x.bmp --json|out|"iterations":20
0|encode -h|out|usage: tessaran-cli encode
0|info -h|out|usage: tessaran-cli info
0|info --json -h|out|usage: tessaran-cli info
1|info -- -h|err|-h
CASES
"$cli" info "$(printf 'line\nbreak.bmp')" >out.bin 2>err.txt
contains out.bin '^line\\x0abreak.bmp: BMP picture'
"$cli" info "$(printf 'no\033[2Jsuch.bmp')" >out.bin 2>err.txt
contains err.txt 'no\\x1b\[2Jsuch.bmp'
"$cli" info "$long/picture.bmp" >out.bin 2>err.txt
contains out.bin "^$long/picture.bmp: BMP picture, 256 x 256, 1024 range blocks$"

# encode and resume never put a compressed file over a picture or a file of
# the user's, unless --force; a compressed file there is theirs to replace.
cp sample.png victim.png
echo "my notes" >notes.txt
cp fast.tsi old.tsi
while IFS='|' read -r code output message; do
  [ -z "$code" ] && continue
  "$cli" encode sample.bmp "$output" --method fast --quiet >out.bin 2>err.txt
  got=$?
  [ "$got" -eq "$code" ] || fail "exit $got, not $code: encode sample.bmp $output ($(head -c 300 err.txt))"
  [ -n "$message" ] && contains err.txt "$message"
done <<'CASES'
2|victim.png|the output 'victim.png' is named as a picture (.png)
2|new.JPG|the output 'new.JPG' is named as a picture (.jpg)
2|notes.txt|the output 'notes.txt' exists and is not a compressed file (--force replaces it)
0|old.tsi|
0|fresh.tsi|
CASES
cmp -s victim.png sample.png || fail "a refused encode changed victim.png"
[ "$(cat notes.txt)" = "my notes" ] || fail "a refused encode changed notes.txt"
[ ! -e new.JPG ] || fail "a refused encode wrote new.JPG"
"$cli" encode sample.bmp victim.png --method fast --quiet --force >/dev/null 2>err.txt ||
  fail "encode --force over victim.png: $(cat err.txt)"
[ "$(head -c 3 victim.png)" = "FRC" ] || fail "encode --force did not write victim.png"

# --nice: the search threads run at the niceness asked for.
"$cli" sample big.bmp --width 1024 --height 1024
for nice in 0 7; do
  "$cli" encode big.bmp big.tsi --threads 2 --quiet --nice $nice >/dev/null 2>&1 &
  pid=$!
  seen=""
  for _ in $(seq 1 400); do
    seen=$(cat /proc/$pid/task/*/stat 2>/dev/null | awk '{print $19}' | sort -u | tr '\n' ' ')
    case " $seen" in *" $nice "*) [ "$nice" = 0 ] || break ;; esac
    [ "$nice" = 0 ] && [ "$(ls /proc/$pid/task 2>/dev/null | wc -l)" -ge 3 ] && break
    sleep 0.02
  done
  kill -TERM $pid 2>/dev/null
  wait $pid 2>/dev/null
  base=$(awk '{print $19}' /proc/self/stat)
  case $nice in
  0) [ "$seen" = "$base " ] || fail "--nice 0 ran threads at '$seen', not at the shell's $base" ;;
  *) case " $seen" in *" $nice "*) ;; *) fail "--nice $nice: no thread at $nice ($seen)" ;; esac ;;
  esac
done
"$cli" encode big.bmp big.tsi --nice 20 >/dev/null 2>err.txt
[ $? -eq 2 ] || fail "--nice 20 was taken"

# The progress line: escapes only where the terminal knows them.
"$cli" sample medium.bmp --width 512 --height 512
if command -v script >/dev/null; then
  for term in xterm dumb; do
    TERM=$term script -qec "$cli encode medium.bmp medium.tsi --method fast --threads 1" /dev/null >progress.txt 2>&1
    if [ "$term" = dumb ]; then lacks progress.txt $'\033'; else contains progress.txt $'\033\\[K'; fi
    contains progress.txt "Fast compression"
  done
  NO_COLOR=1 TERM=xterm script -qec "$cli encode medium.bmp medium.tsi --method fast --threads 1" /dev/null >progress.txt 2>&1
  lacks progress.txt $'\033'
  # Never a picture or a compressed file to a terminal.
  script -qec "$cli sample -" /dev/null >tty.txt 2>&1
  contains tty.txt "will not write a picture to a terminal"
  script -qec "$cli encode sample.bmp - --method fast" /dev/null >tty.txt 2>&1
  contains tty.txt "will not write a compressed file to a terminal"
fi

# The bash completion offers what the commands take.
# shellcheck disable=SC1090
source "$completion"
complete_words() {
  COMP_WORDS=("$@")
  COMP_CWORD=$(($# - 1))
  COMP_LINE="$*"
  COMP_POINT=${#COMP_LINE}
  COMPREPLY=()
  _tessaran_cli tessaran-cli "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD - 1]}"
  echo "${COMPREPLY[*]}"
}
[ "$(complete_words tessaran-cli de)" = "decode" ] || fail "completion of 'de': $(complete_words tessaran-cli de)"
[ "$(complete_words tessaran-cli encode x.bmp y.tsi --method "")" = "classical fast mc quadtree" ] ||
  fail "completion of --method: $(complete_words tessaran-cli encode x.bmp y.tsi --method "")"
for c in encode resume decode info compare sample rd "encode --method quadtree"; do
  # shellcheck disable=SC2086
  offered=" $(complete_words tessaran-cli ${c%% *} --) "
  # shellcheck disable=SC2086
  for option in $("$cli" $c --help | grep -o -- '--[a-z][a-z-]*' | sort -u); do
    case $offered in *" $option "*) ;; *) fail "completion of '$c --' lacks $option" ;; esac
  done
done
mkdir -p comp && touch comp/a.tsi comp/b.bmp
offered=$(complete_words tessaran-cli decode comp/)
case $offered in *comp/a.tsi*) ;; *) fail "decode's first argument does not offer comp/a.tsi: $offered" ;; esac

if [ "$failures" -ne 0 ]; then
  echo "$failures failure(s)"
  exit 1
fi
echo "all passed"
