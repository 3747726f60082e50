#!/usr/bin/env bash
# Builds Textmason (Release) and starts it; with two arguments it is the batch run:
#   ./run.sh FILE_LIST REPLACE_LIST
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
"$here/scripts/install-deps" >&2
cmake -S "$here" -B "$here/build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DTEXTMASON_TESTS=OFF >/dev/null
cmake --build "$here/build" --target textmason >/dev/null
exec "$here/build/textmason" "$@"
