#!/usr/bin/env bash
# Runs the screen-freeze benchmark at 1920x1080 and 3840x2160 (each on its own Xvfb), with the
# shared desktop picture as the screen, and times a peer tool's whole-screen grab beside it:
# ImageMagick's `import -window root` into raw RGB (no encoding), on an Xvfb of the same size.
set -euo pipefail
cd "$(dirname "$0")/.."
preset=${PRESET:-default}
picture=${PICTURE:-/work/shared/bench/desktop-1920x1080.png}
cmake --build --preset "$preset" --target screen_freeze_bench >/dev/null
bench=build/$preset/bench/screen_freeze_bench
for size in 1920x1080 3840x2160; do
  args=(--size="$size" --benchmark_repetitions=5 --benchmark_report_aggregates_only=true)
  [ -f "$picture" ] && args+=(--picture="$picture")
  "$bench" "${args[@]}"
  if command -v import >/dev/null; then
    # The peer on the same kind of server: the average of 10 whole-screen grabs.
    xvfb-run -a -s "-screen 0 ${size}x24 +extension MIT-SHM" bash -c '
      if [ -f "$1" ]; then display -geometry +0+0 -borderwidth 0 "$1" & sleep 2; fi
      start=$(date +%s%N)
      for i in $(seq 10); do import -window root rgb:/dev/null; done
      end=$(date +%s%N)
      echo "peer: import -window root (rgb, '"$size"'): $(( (end - start) / 10000000 )) ms per grab"
      kill %1 2>/dev/null || true' _ "$picture"
  fi
done
