#!/usr/bin/env bash
# The main job on the bundled sample: builds the suite, compresses the sample
# clip (generated at build time) to Orvo, mixes the generated sound into it,
# describes the file, decodes pictures and sound back to Y4M and WAVE and
# reports what was made: sizes, data rate, speed and the PSNR of the decoded
# clip against the source.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/setup.sh build
BIN=build/bin
OUT=out
SAMPLE=build/samples/sample.y4m
mkdir -p "$OUT"

# Data rate for the demo, in bytes per second (orvo's /d switch).
RATE="${FW_DEMO_RATE:-100000}"

SOUND=build/samples/sample.wav

echo
echo "== Compressing $SAMPLE at $RATE bytes per second (key frames every 48 frames and at scene cuts)"
"$BIN/orvo" "$PWD/$SAMPLE" "$PWD/$OUT/sample-video.orv" "/d$RATE" /k48 /j80 /o

echo
echo "== Mixing the generated sound $SOUND into it (orvomix)"
"$BIN/orvomix" "$PWD/$OUT/sample-video.orv" "$PWD/$SOUND" "$PWD/$OUT/sample.orv" /o

echo
echo "== What the file holds (kvtinfo)"
"$BIN/kvtinfo" "$PWD/$OUT/sample.orv"

echo
echo "== Decoding it back (orvoconv): the pictures, then the sound"
"$BIN/orvoconv" "$PWD/$OUT/sample.orv" "$PWD/$OUT/sample-decoded.y4m" /o
"$BIN/orvoconv" "$PWD/$OUT/sample.orv" "$PWD/$OUT/sample-decoded.wav" /o

source_bytes=$(stat -c %s "$SAMPLE")
sound_bytes=$(stat -c %s "$SOUND")
video_bytes=$(stat -c %s "$OUT/sample-video.orv")
orvo_bytes=$(stat -c %s "$OUT/sample.orv")
echo
echo "== Report"
printf '  source:  %s (%s bytes of 4:2:0 Y4M) and %s (%s bytes of PCM)\n' "$SAMPLE" "$source_bytes" "$SOUND" "$sound_bytes"
printf '  made:    %s (%s bytes, %s:1 smaller; the sound takes %s bytes of it)\n' "$OUT/sample.orv" "$orvo_bytes" \
  "$(awk -v a="$((source_bytes + sound_bytes))" -v b="$orvo_bytes" 'BEGIN { printf "%.1f", a / b }')" \
  "$((orvo_bytes - video_bytes))"
printf '  decoded: %s and %s\n' "$OUT/sample-decoded.y4m" "$OUT/sample-decoded.wav"
if [[ -x "$BIN/y4m_psnr" ]]; then
  printf '  quality: %s\n' "$("$BIN/y4m_psnr" "$SAMPLE" "$OUT/sample-decoded.y4m")"
fi
