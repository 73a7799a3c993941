#!/usr/bin/env bash
# The main job on the bundled sample: builds the suite, compresses the sample
# clip (generated at build time) to Orvo, describes the file, decodes it back
# to Y4M and reports what was made: sizes, data rate, speed and the PSNR of the
# decoded clip against the source.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/setup.sh build
BIN=build/bin
OUT=out
SAMPLE=build/samples/sample.y4m
mkdir -p "$OUT"

# Data rate for the demo, in bytes per second (orvo's /d switch).
RATE="${FW_DEMO_RATE:-100000}"

echo
echo "== Compressing $SAMPLE at $RATE bytes per second (key frames every 48 frames and at scene cuts)"
"$BIN/orvo" "$PWD/$SAMPLE" "$PWD/$OUT/sample.orv" "/d$RATE" /k48 /j80 /o

echo
echo "== What the file holds (kvtinfo)"
"$BIN/kvtinfo" "$PWD/$OUT/sample.orv"

echo
echo "== Decoding it back (orvoconv)"
"$BIN/orvoconv" "$PWD/$OUT/sample.orv" "$PWD/$OUT/sample-decoded.y4m"

source_bytes=$(stat -c %s "$SAMPLE")
orvo_bytes=$(stat -c %s "$OUT/sample.orv")
echo
echo "== Report"
printf '  source:  %s (%s bytes of 4:2:0 Y4M)\n' "$SAMPLE" "$source_bytes"
printf '  made:    %s (%s bytes, %s:1 smaller)\n' "$OUT/sample.orv" "$orvo_bytes" \
  "$(awk -v a="$source_bytes" -v b="$orvo_bytes" 'BEGIN { printf "%.1f", a / b }')"
printf '  decoded: %s\n' "$OUT/sample-decoded.y4m"
if [[ -x "$BIN/y4m_psnr" ]]; then
  printf '  quality: %s\n' "$("$BIN/y4m_psnr" "$SAMPLE" "$OUT/sample-decoded.y4m")"
fi
