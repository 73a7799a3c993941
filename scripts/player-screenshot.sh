#!/usr/bin/env bash
# Takes docs/orvoplay.png: the player showing the demo clip at 1.5 times its
# size, under a virtual X server. Needs the build (build/ or the directory
# given), xvfb-run and ImageMagick.
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD="${1:-build}"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$BUILD/bin/orvo" "$BUILD/samples/sample.y4m" "$work/clip.orv" /o >/dev/null 2>&1
SDL_AUDIODRIVER=dummy xvfb-run -a -s "-screen 0 640x480x24" sh -c \
  "'$BUILD/bin/orvoplay' '$work/clip.orv' /x0 /y0 /i2 /w480 & p=\$!; sleep 2.2;
   import -window root -crop 480x360+0+0 +repage '$work/shot.png'; wait \$p"
cp "$work/shot.png" docs/orvoplay.png
echo "docs/orvoplay.png"
