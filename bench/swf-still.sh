#!/usr/bin/env bash
# Times the SWF still writer in every bitmap form (form 0 is the JPEG bitmap, 5 the 24-bit, 4 the
# 15-bit and 3 the colour-mapped lossless bitmap; picture 0 is 1920x1080, 1 the 3840x2160 tiling),
# and beside it a peer tool on the same pixels: ffmpeg writing its own SWF with a JPEG frame, and
# ImageMagick writing the pixels as a zlib-compressed PNG (the nearest peer of the lossless form).
set -euo pipefail
cd "$(dirname "$0")/.."
preset=${PRESET:-default}
picture=${PICTURE:-/work/shared/bench/desktop-1920x1080.png}
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
cmake --build --preset "$preset" --target swf_still_bench >/dev/null
build/$preset/bench/swf_still_bench --picture="$picture" --out="$out" \
  --benchmark_repetitions=3 --benchmark_report_aggregates_only=true
time_ms() { # command... -> average milliseconds of 5 runs
  local start end
  start=$(date +%s%N)
  for _ in 1 2 3 4 5; do "$@" >/dev/null 2>&1; done
  end=$(date +%s%N)
  echo $(( (end - start) / 5000000 ))
}
convert "$picture" -depth 8 "rgb:$out/desktop.rgb"
size=$(identify -format '%wx%h' "$picture")
ms=$(time_ms ffmpeg -nostdin -y -v error -f rawvideo -pix_fmt rgb24 -s "$size" -i "$out/desktop.rgb" \
  -c:v mjpeg -q:v 4 -frames:v 1 "$out/peer.swf")
echo "peer: ffmpeg SWF with a JPEG frame ($size): $ms ms, $(stat -c %s "$out/peer.swf") bytes"
ms=$(time_ms convert -size "$size" -depth 8 "rgb:$out/desktop.rgb" "png24:$out/peer.png")
echo "peer: ImageMagick PNG ($size): $ms ms, $(stat -c %s "$out/peer.png") bytes"
