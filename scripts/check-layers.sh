#!/usr/bin/env bash
# Fails when a folder includes one above it in the layering, or when the core
# includes Qt. Each folder may include itself and the folders listed for it;
# every path is rooted at the tree ("codec/EncoderControl.h"), so the first part
# of an #include "..." names the folder it comes from. The same layering is in
# ARCHITECTURE.md.
#
#   app            the program's entry point              -> shell and all below
#   shell          main window, application, settings, About -> compare rd views iconmenu artwork resources platform/qt foreign + core
#   compare        the Compare window (Qt)                -> views rd othercodecs artwork resources platform/qt + core
#   views          document windows (Qt)                  -> artwork resources platform/qt + core
#   iconmenu       the icon menu (Qt)                     -> artwork resources platform/qt platform
#   artwork        the pictures drawn in code (QtGui)     -> platform/qt + core
#   resources      command numbers, tables, start pictures -> core
#   platform/qt    the Qt half of platform/               -> platform
#   cli            tessaran-cli                           -> rd othercodecs foreign + core
#   rd             rate-distortion comparisons (no Qt)    -> othercodecs + core
#   othercodecs    JPEG, WebP, AVIF over their libraries  -> (nothing)
#   python         the Python package's extension         -> rd + core
#   foreign        pictures of other programs (image libs) -> job files codec platform
#   workbench      what the workbench shows (no Qt)       -> job files codec platform
#   job            the job rules of both front ends       -> files codec platform
#   files          file formats                           -> codec platform
#   codec          the encoders and the decoder           -> platform
#   platform       files, messages, clocks, folders       -> (nothing)
# The core is platform (without qt/), codec, files, job and workbench: it
# includes no Qt header. generated/ is the build's own (Version.h) and may be
# included anywhere. tests/, bench/, fuzz/ and tools/ may include anything;
# desktop/'s icon tool includes artwork/.
set -euo pipefail
cd "$(dirname "$0")/.."

core="platform codec files job workbench"
declare -A allowed=(
  [platform]=""
  [codec]="platform"
  [files]="codec platform"
  [job]="files codec platform"
  [workbench]="job files codec platform"
  [foreign]="job files codec platform"
  [cli]="rd othercodecs foreign $core"
  [rd]="othercodecs $core"
  [othercodecs]=""
  [platform/qt]="platform"
  [resources]="$core"
  [artwork]="platform/qt $core"
  [iconmenu]="artwork resources platform/qt platform"
  [views]="artwork resources platform/qt $core"
  [compare]="views rd othercodecs artwork resources platform/qt $core"
  [shell]="compare rd views iconmenu artwork resources platform/qt foreign $core"
  [app]="shell compare rd othercodecs views iconmenu artwork resources platform/qt foreign $core"
  [desktop]="artwork resources platform/qt platform"
  [python]="rd $core"
)

# The folder an included path or a file of the tree belongs to.
folder_of() {
  case "$1" in
    platform/qt/*) echo platform/qt ;;
    */*) echo "${1%%/*}" ;;
    *) echo "" ;;
  esac
}

failures=0
while IFS= read -r file; do
  from=$(folder_of "$file")
  [ -n "${allowed[$from]+set}" ] || continue
  while IFS=: read -r line include; do
    to=$(folder_of "$include")
    [ -z "$to" ] || [ "$to" = "$from" ] || [ "$to" = generated ] && continue
    case " ${allowed[$from]} " in
      *" $to "*) ;;
      *) echo "$file:$line: $from/ includes $include, from $to/, which is not below it" >&2
         failures=$((failures + 1)) ;;
    esac
  done < <(grep -n '^[[:space:]]*#[[:space:]]*include[[:space:]]*"' "$file" | sed -E 's/^([0-9]+):[^"]*"([^"]*)".*/\1:\2/')
  case " $core " in
    *" $from "*)
      if grep -nE '^[[:space:]]*#[[:space:]]*include[[:space:]]*<Q' "$file" >&2; then
        echo "$file: the core ($from/) includes Qt" >&2
        failures=$((failures + 1))
      fi ;;
  esac
done < <(git ls-files '*.cpp' '*.h')

if [ "$failures" -gt 0 ]; then
  echo "check-layers.sh: $failures include(s) against the layering (see the script's head and ARCHITECTURE.md)" >&2
  exit 1
fi
