#!/usr/bin/env bash
# Times QuickDraw's full-screen copies and ImageMagick doing comparable work on the same
# picture: the half-brightness blend (ImageMagick: -evaluate multiply 0.5) and the reduction to a
# fixed palette without dithering (ImageMagick: -remap to its 216-colour web palette). ImageMagick
# reads its own pixel cache (.mpc), so PNG decoding is not counted on either side.
set -euo pipefail
cd "$(dirname "$0")/.."
preset=${PRESET:-default}
picture=${PICTURE:-/work/shared/bench/desktop-1920x1080.png}
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
cmake --build --preset "$preset" --target quickdraw_bench >/dev/null
CORVANEL_BENCH_INPUT="$picture" build/$preset/bench/quickdraw_bench \
  --benchmark_repetitions=5 --benchmark_report_aggregates_only=true

convert "$picture" "$out/capture.mpc"
time_ms() { # command... -> median milliseconds of 7 runs
  local runs=() start end
  for _ in 1 2 3 4 5 6 7; do
    start=$(date +%s%N)
    "$@" >/dev/null 2>&1
    end=$(date +%s%N)
    runs+=($(( (end - start) / 1000000 )))
  done
  printf '%s\n' "${runs[@]}" | sort -n | sed -n 4p
}
echo "ImageMagick, median of 7 runs:"
echo "  read the cache only:      $(time_ms convert "$out/capture.mpc" null:) ms"
echo "  half brightness:          $(time_ms convert "$out/capture.mpc" -evaluate multiply 0.5 null:) ms"
echo "  216-colour remap, no dither: $(time_ms convert "$out/capture.mpc" -dither None -remap netscape: null:) ms"
