#!/usr/bin/env bash
# One capture, timed on a 1920x1080 Xvfb showing the shared desktop picture: from the
# capture hot key to the overlay on screen, and from Return to a full-screen PNG on disk (Screen,
# the pane's "All" button, Return), each repeated; beside it ImageMagick's `import -window root`
# writing a full-screen PNG on the same display. Times are wall-clock, measured by polling from
# this script, so each figure carries that resolution: a poll starts xdotool processes, a few
# milliseconds each and more on a loaded machine, so the overlay's figure is mostly the polls'.
# capture-start-steps.sh times the overlay finely, from inside and from outside the program.
set -euo pipefail
cd "$(dirname "$0")/.."
preset=${PRESET:-default}
picture=${PICTURE:-/work/shared/bench/desktop-1920x1080.png}
runs=${RUNS:-5}
# PROGRAM, when set, is the program to time instead of this tree's (another build, to compare).
if [ -z "${PROGRAM:-}" ]; then
  cmake --build --preset "$preset" --target corvanellite corvanel_bundle >/dev/null
fi
program=${PROGRAM:-$PWD/build/$preset/CorvanelLite.app/Contents/bin/corvanellite}

xvfb-run -a -s "-screen 0 1920x1080x24 +extension MIT-SHM" bash -s "$program" "$picture" "$runs" \
  "$PWD/bench" <<'EOF'
set -euo pipefail
program=$1 picture=$2 runs=$3 bench=$4
now() { date +%s%N; }
entries=('<key>image_format</key><string>png</string>' '<key>show_caption_options</key><true/>'
  '<key>open_after_saving</key><false/>' '<key>quit_after_saving</key><false/>')
source "$bench/capture-bench-home.sh"
HOME=$home XDG_CONFIG_HOME=$home/.config XDG_RUNTIME_DIR=$home/runtime "$program" >"$home/log" 2>&1 &
pid=$!
# A window of the program with the given size is on screen.
shown() { xdotool search --onlyvisible --pid $pid 2>/dev/null | while read -r w; do
    xdotool getwindowgeometry "$w" | grep -q "Geometry: $1" && { echo yes; break; }; done; }
# Warm-up: press the hot key until a session opens (the program may still be starting), then
# Escape twice; not measured.
for try in $(seq 50); do
  xdotool key super+shift+5
  for i in $(seq 100); do [ "$(shown 1920x1080)" = yes ] && break 2; sleep 0.01; done
  kill -0 $pid 2>/dev/null || { echo "the program ended: $(cat "$home/log")"; exit 1; }
done
xdotool mousemove 1900 1060 key Escape
until [ -z "$(xdotool search --onlyvisible --pid $pid 2>/dev/null)" ]; do sleep 0.01; done
overlay_ms=() save_ms=()
for run in $(seq "$runs"); do
  xdotool mousemove 1900 1060
  start=$(now)
  xdotool key super+shift+5
  until [ "$(shown 1920x1080)" = yes ]; do sleep 0.002; done
  overlay_ms+=($(( ($(now) - start) / 1000000 )))
  until [ "$(shown 392x264)" = yes ]; do sleep 0.01; done
  eval "$(xdotool search --onlyvisible --pid $pid | while read -r w; do
      xdotool getwindowgeometry --shell "$w" | tr '\n' ' ' | grep -q 'WIDTH=392 HEIGHT=264' &&
      xdotool getwindowgeometry --shell "$w" && break; done)"
  xdotool mousemove $((X + 72)) $((Y + 54)) click 1
  until [ "$(shown 420x482)" = yes ]; do sleep 0.01; done
  eval "$(xdotool search --onlyvisible --pid $pid | while read -r w; do
      xdotool getwindowgeometry --shell "$w" | tr '\n' ' ' | grep -q 'WIDTH=420 HEIGHT=482' &&
      xdotool getwindowgeometry --shell "$w" && break; done)"
  xdotool mousemove $((X + 378)) $((Y + 45)) click 1 mousemove 1900 1060
  file=$home/Desktop/screencapture001.png
  rm -f "$file"
  start=$(now)
  xdotool key Return
  until [ -f "$file" ]; do sleep 0.002; done
  save_ms+=($(( ($(now) - start) / 1000000 )))
  size=$(identify -format '%wx%h' "$file")
  [ "$size" = 1920x1080 ] || { echo "saved $size, not 1920x1080"; exit 1; }
  until [ -z "$(xdotool search --onlyvisible --pid $pid 2>/dev/null)" ]; do sleep 0.01; done
done
peer_ms=()
for run in $(seq "$runs"); do
  start=$(now)
  import -window root "$home/peer.png"
  peer_ms+=($(( ($(now) - start) / 1000000 )))
done
echo "hot key -> overlay on screen (ms): ${overlay_ms[*]}"
echo "Return -> full-screen PNG on disk (ms): ${save_ms[*]}"
echo "peer: import -window root to PNG (ms): ${peer_ms[*]}"
EOF
