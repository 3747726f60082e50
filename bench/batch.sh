#!/usr/bin/env bash
# Times the batch run against sed, perl, sd, Python and xmlstarlet with the benchmark kit.
#   bench/batch.sh [--disk FOLDER] KIT_FOLDER DATA_FOLDER [OUT_FOLDER]
# KIT_FOLDER holds gen_corpus.py and peers.sh; DATA_FOLDER is made by gen_corpus.py when missing.
# The tools change fresh copies of the data on a tmpfs; with --disk, in FOLDER instead (a folder on
# a real disk), where flushing to the disk counts. The kit's own variables (RUNS, CASES, TOOLS,
# ...) pass through.
set -euo pipefail
usage() { echo "usage: $0 [--disk FOLDER] KIT_FOLDER DATA_FOLDER [OUT_FOLDER]" >&2; exit 2; }
if [ "${1:-}" = --disk ]; then
  [ $# -ge 2 ] || usage
  mkdir -p "$2"
  export WORK="$(cd "$2" && pwd)"
  shift 2
fi
[ $# -ge 2 ] || usage
kit="$(cd "$1" && pwd)"
data="$2"
out="${3:-$data/results}"
here="$(cd "$(dirname "$0")/.." && pwd)"
cmake -S "$here" -B "$here/build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DTEXTMASON_TESTS=OFF >/dev/null
cmake --build "$here/build" --target textmason >/dev/null
[ -f "$data/MANIFEST" ] || python3 "$kit/gen_corpus.py" "$data"
export CASES="${CASES:-t1i t20i tcyr f1i f20i xi}"
TEXTMASON="$here/build/textmason" bash "$kit/peers.sh" "$data" "$out"
