#!/usr/bin/env bash
# Compares two builds of textmason on one case of the benchmark kit, a run of each in turn, so that
# a machine whose speed drifts from minute to minute treats both alike; prints the median and the
# least wall time of each. Every run starts from a fresh copy on a tmpfs.
#   bench/alternate.sh KIT_FOLDER DATA_FOLDER CASE RUNS EXECUTABLE_A EXECUTABLE_B
# CASE is t1i, t20i or tcyr (the 100 MB text) or f1i or f20i (the first 2,000 files); DATA_FOLDER
# is made by the kit's gen_corpus.py.
set -euo pipefail
[ $# -eq 6 ] || { sed -n '2,7s/^# \{0,1\}//p' "$0"; exit 2; }
kit="$(cd "$1" && pwd)" data="$(cd "$2" && pwd)" case_name=$3 runs=$4
exes=("$(realpath "$5")" "$(realpath "$6")")
case $case_name in
  t1i | f1i) rules=r1 ;;
  t20i | f20i) rules=r20 ;;
  tcyr) rules=cyr ;;
  *) echo "unknown case: $case_name" >&2; exit 2 ;;
esac

work=$(mktemp -d /dev/shm/textmason-alternate.XXXXXX)
trap 'rm -rf "$work"' EXIT
python3 "$kit/rulesets.py" "$work/rules" >/dev/null
if [ "${case_name:0:1}" = f ]; then
  head -n 2000 "$data/files.lst" | sed "s#^$data/files/##" >"$work/files.rel"
  mkdir -p "$work/master"
  (cd "$data/files" && xargs -d '\n' -a "$work/files.rel" cp --parents -t "$work/master")
  prepare() { rm -rf "$work/copy" && cp -r "$work/master" "$work/copy"; }
  sed "s#^#$work/copy/#" "$work/files.rel" >"$work/list"
else
  prepare() { cp "$data/text.txt" "$work/text.txt"; }
  echo "$work/text.txt" >"$work/list"
fi

times=("" "")
for ((run = 0; run < runs; ++run)); do
  for which in 0 1; do
    prepare
    start=$(date +%s%N)
    "${exes[$which]}" "$work/list" "$work/rules/$rules.lst" >/dev/null
    times[$which]+="$((($(date +%s%N) - start) / 100000)) "
  done
done
for which in 0 1; do
  tr ' ' '\n' <<<"${times[$which]}" | grep . | sort -n |
    awk -v exe="${exes[$which]}" -v c="$case_name" \
      '{t[NR] = $1} END {printf "%s %s: median %.1f ms, least %.1f ms, %d runs\n", c, exe, t[int((NR + 1) / 2)] / 10, t[1] / 10, NR}'
done
