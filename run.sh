#!/usr/bin/env bash
# Builds Textmason (Release) and starts it: the main window, or with two arguments the batch run:
#   ./run.sh FILE_LIST REPLACE_LIST
# Relative arguments are taken from the folder this script is called in. (The program itself takes
# them from its own folder, build/.)
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
"$here/scripts/install-deps" run >&2
cmake -S "$here" -B "$here/build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DTEXTMASON_TESTS=OFF >/dev/null
cmake --build "$here/build" --target textmason >/dev/null
arguments=()
for argument in "$@"; do
  case "$argument" in
    /*) arguments+=("$argument") ;;
    *) arguments+=("$PWD/$argument") ;;
  esac
done
exec "$here/build/textmason" "${arguments[@]}"
