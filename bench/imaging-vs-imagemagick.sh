#!/usr/bin/env bash
# Times the still output's two heaviest steps on a 1920x1080 capture and ImageMagick doing the
# same work on the same picture, in one run:
#   resize + sharpen: halve the picture with a triangle filter and sharpen it (the still output
#     sharpens twice when the output is half the capture or less; ImageMagick sharpens once);
#   drop shadow: a canvas 20 pixels larger, a grey shadow blurred with radius 11, the picture
#     pasted over it (ImageMagick: -shadow with sigma 5, then merged onto white).
# ImageMagick reads its input from its own pixel cache (.mpc), so that decoding the PNG is not
# counted on its side either; its time to read the cache alone is printed as well. It runs with
# its default threads and, for comparison, with one thread (the still output uses one).
set -euo pipefail
cd "$(dirname "$0")/.."
preset=${PRESET:-default}
picture=${PICTURE:-/work/shared/bench/desktop-1920x1080.png}
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
cmake --build --preset "$preset" --target imaging_bench >/dev/null
CORVANEL_BENCH_INPUT="$picture" build/$preset/bench/imaging_bench \
  --benchmark_repetitions=5 --benchmark_report_aggregates_only=true \
  --benchmark_filter='ResizeAndSharpen|DropShadow'

convert "$picture" "$out/capture.mpc"
size=$(identify -format '%wx%h' "$picture")
half=$(identify -format '%[fx:int(w/2)]x%[fx:int(h/2)]' "$picture")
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
resize=(convert "$out/capture.mpc" -filter Triangle -resize "$half!" -sharpen 0x1 null:)
shadow=(convert "$out/capture.mpc" '(' +clone -background '#333333' -shadow 100x5+0+6 ')'
        +swap -background white -layers merge +repage null:)
for threads in default 1; do
  if [ "$threads" = 1 ]; then export MAGICK_THREAD_LIMIT=1; fi
  echo "ImageMagick ($size, threads: $threads):"
  echo "  read the pixel cache only: $(time_ms convert "$out/capture.mpc" null:) ms"
  echo "  resize to $half + sharpen: $(time_ms "${resize[@]}") ms"
  echo "  drop shadow:               $(time_ms "${shadow[@]}") ms"
done
