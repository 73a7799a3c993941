#!/usr/bin/env bash
# The main job on the bundled sample: builds the suite, then compresses the
# sample clip to Orvo, decodes it back and reports what it made. While the
# compressor is still missing it lists what the suite can do so far.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/setup.sh build
BIN=build/bin
OUT=out
mkdir -p "$OUT"

if [[ -x "$BIN/orvo" && -f build/samples/sample.y4m ]]; then
  "$BIN/orvo" "$PWD/build/samples/sample.y4m" "$PWD/$OUT/sample.orv"
  [[ -x "$BIN/kvtinfo" ]] && "$BIN/kvtinfo" "$PWD/$OUT/sample.orv"
  [[ -x "$BIN/orvoconv" ]] && "$BIN/orvoconv" "$PWD/$OUT/sample.orv" "$PWD/$OUT/sample-decoded.y4m"
  exit 0
fi

echo "Framewright $(grep -oP 'project\(Framewright VERSION \K[0-9.]+' CMakeLists.txt) is built in build/."
echo "Libraries:"
for lib in build/lib/lib*.so; do
  printf '  %s (%s exported functions)\n' "$(basename "$lib")" "$(nm -D --defined-only "$lib" | grep -c ' T ')"
done
echo "Programs:"
shopt -s nullglob
progs=("$BIN"/*)
found=0
for p in "${progs[@]}"; do
  case "$(basename "$p")" in test_*|fw_bench) continue ;; esac
  echo "  $(basename "$p")"; found=1
done
((found)) || echo "  (none yet: the compressor and converters are still being built)"
