#!/usr/bin/env bash
# Compares two builds of textmason on one case of the benchmark kit, a run of each in turn, so that
# a machine whose speed drifts from minute to minute treats both alike; prints the median and the
# least wall time of each, and the median CPU time (user + system), which other load on the
# machine disturbs less. Every run starts from a fresh copy on a tmpfs, or in FOLDER (a folder on
# a real disk, where flushing counts) with --disk.
#   bench/alternate.sh [--disk FOLDER] KIT_FOLDER DATA_FOLDER CASE RUNS EXECUTABLE_A EXECUTABLE_B
# CASE is t1i, t20i or tcyr (the 100 MB text), f1i or f20i (the first 2,000 files) or xi (the
# 20 MB XML document); DATA_FOLDER is made by the kit's gen_corpus.py. An EXECUTABLE may be
# preceded by environment settings in the same argument: "TEXTMASON_WORKERS=1 build/textmason"
# compares one build on one thread with the same build on every processor.
set -euo pipefail
usage() { sed -n '2,11s/^# \{0,1\}//p' "$0"; exit 2; }
parent=/dev/shm
if [ "${1:-}" = --disk ]; then
  [ $# -ge 2 ] || usage
  parent="$(cd "$2" && pwd)"
  shift 2
fi
[ $# -eq 6 ] || usage
kit="$(cd "$1" && pwd)" data="$(cd "$2" && pwd)" case_name=$3 runs=$4
commands=("$5" "$6")
case $case_name in
  t1i | f1i) rules=r1 ;;
  t20i | f20i) rules=r20 ;;
  tcyr) rules=cyr ;;
  xi) rules=xml ;;
  *) echo "unknown case: $case_name" >&2; exit 2 ;;
esac

# "NAME=VALUE ... EXECUTABLE": the settings as words for env, the executable with its full path.
command_words() {
  local words
  read -ra words <<<"$1"
  local last=$((${#words[@]} - 1))
  printf '%s\n' "${words[@]:0:last}" "$(realpath "${words[last]}")"
}

work=$(mktemp -d "$parent/textmason-alternate.XXXXXX")
trap 'rm -rf "$work"' EXIT
python3 "$kit/rulesets.py" "$work/rules" >/dev/null
if [ "${case_name:0:1}" = f ]; then
  head -n 2000 "$data/files.lst" | sed "s#^$data/files/##" >"$work/files.rel"
  mkdir -p "$work/master"
  (cd "$data/files" && xargs -d '\n' -a "$work/files.rel" cp --parents -t "$work/master")
  prepare() { rm -rf "$work/copy" && cp -r "$work/master" "$work/copy" && sync -f "$work"; }
  sed "s#^#$work/copy/#" "$work/files.rel" >"$work/list"
elif [ "$case_name" = xi ]; then
  prepare() { cp "$data/doc.xml" "$work/doc.xml" && sync -f "$work"; }
  echo "$work/doc.xml" >"$work/list"
else
  prepare() { cp "$data/text.txt" "$work/text.txt" && sync -f "$work"; }
  echo "$work/text.txt" >"$work/list"
fi
[ -f "$work/rules/$rules.lst" ] || { echo "the kit has no rule list $rules" >&2; exit 2; }

times=("" "") cpu=("" "")
for ((run = 0; run < runs; ++run)); do
  for which in 0 1; do
    mapfile -t words < <(command_words "${commands[$which]}")
    settings=("${words[@]:0:${#words[@]}-1}")
    prepare
    start=$(date +%s%N)
    env "${settings[@]}" /usr/bin/time -f '%U %S' -o "$work/time" \
      "${words[-1]}" "$work/list" "$work/rules/$rules.lst" >/dev/null
    times[$which]+="$((($(date +%s%N) - start) / 1000000)) "
    read -r user sys <"$work/time"
    cpu[$which]+="$(awk -v u="$user" -v s="$sys" 'BEGIN {print (u + s) * 1000}') "
  done
done
median() { tr ' ' '\n' <<<"$1" | grep . | sort -n | awk '{t[NR] = $1} END {print t[int((NR + 1) / 2)], t[1], NR}'; }
for which in 0 1; do
  read -r wall least count <<<"$(median "${times[$which]}")"
  read -r cpu_median _ _ <<<"$(median "${cpu[$which]}")"
  awk -v c="$case_name" -v exe="${commands[$which]}" -v w="$wall" -v l="$least" -v n="$count" \
    -v cpu="$cpu_median" 'BEGIN {printf "%s %s: median %d ms, least %d ms, CPU median %d ms, %d runs\n", c, exe, w, l, cpu, n}'
done
