#!/usr/bin/env bash
# The road, start-up and memory rows of the program beside its peers, each as a ratio (ours /
# peer) of medians measured in one run, the two taking turns round by round (see bench/README.md):
#
#   hot key -> dimmed overlay, first session and later sessions, vs bench/qt_overlay_peer
#   start-up until the hot key is held, vs bench/qt_overlay_peer
#   resident memory while idle (after start-up, 2 s and 20 s after the sessions), vs the same peer
#   peak memory of a full-screen capture saved as PNG (VmHWM of a fresh process)
#   Return -> full-screen PNG on disk, vs `import -window root` writing a PNG
#
# Each screen size runs on its own Xvfb showing the shared desktop picture (scaled to the size).
#   SIZES="1920x1080 3840x2160" ROUNDS=5 SESSIONS=4 SAVES=3 PRESET=default bench/road-vs-peer.sh
# PROGRAM, when set, is the program to measure instead of this tree's build. BEFORE, when set, is
# another build measured in the same run, taking its turn among ours and the peer every round
# (and saving beside ours), so that a change is seen as before / after on the same load.
set -euo pipefail
cd "$(dirname "$0")/.."
preset=${PRESET:-default}
picture=${PICTURE:-/work/shared/bench/desktop-1920x1080.png}
sizes=${SIZES:-1920x1080 3840x2160}
rounds=${ROUNDS:-5}
sessions=${SESSIONS:-4}
saves=${SAVES:-3}
cmake --build --preset "$preset" --target corvanellite corvanel_bundle qt_overlay_peer \
  road_vs_peer >/dev/null
program=${PROGRAM:-$PWD/build/$preset/CorvanelLite.app/Contents/bin/corvanellite}
before=${BEFORE:-}
peer=$PWD/build/$preset/bench/qt_overlay_peer
hand=$PWD/build/$preset/bench/road_vs_peer
out=$(mktemp -d /tmp/corvanel-road-vs-peer-XXXXXX)
trap 'rm -rf "$out"' EXIT
load_start=$(cut -d' ' -f1-3 /proc/loadavg)

for size in $sizes; do
  w=${size%x*} h=${size#*x}
  scaled=$out/desktop-$size.png
  convert "$picture" -resize "${size}!" "$scaled"
  xvfb-run -a -s "-screen 0 ${size}x24 +extension MIT-SHM" bash -s "$program" "$scaled" \
    "$rounds" "$sessions" "$saves" "$PWD/bench" "$peer" "$hand" "$out/$size" "$w" "$h" "$before" \
    <<'EOF'
set -euo pipefail
program=$1 picture=$2 rounds=$3 sessions=$4 saves=$5 bench=$6 peer=$7 hand=$8 log=$9
w=${10} h=${11} before=${12}
# The pixel watched: above the capture-type window, in the same spot of the picture at any size.
px=$((w / 2)) py=$((h / 20))
entries=('<key>image_format</key><string>png</string>' '<key>show_caption_options</key><true/>'
  '<key>open_after_saving</key><false/>' '<key>quit_after_saving</key><false/>'
  '<key>dim_selection</key><true/>')
source "$bench/capture-bench-home.sh"
# One process of a contender: ours, before (BEFORE) or the peer.
contender() {
  case $1 in
    ours) binary=$program ;;
    before) binary=$before ;;
    peer) "$hand" run "$sessions" $px $py "$peer" 2>>"$home/log" | sed 's/^/peer /' >> "$log"
      return ;;
  esac
  HOME=$home XDG_CONFIG_HOME=$home/.config XDG_RUNTIME_DIR=$home/runtime \
    "$hand" run "$sessions" $px $py "$binary" 2>>"$home/log" | sed "s/^/$1 /" >> "$log"
}
contenders=(ours peer)
[ -n "$before" ] && contenders+=(before)
xdotool mousemove $((w - 20)) $((h - 20))
# The order turns every round, so that no contender always follows the same one.
for round in $(seq "$rounds"); do
  n=${#contenders[@]}
  for i in $(seq 0 $((n - 1))); do
    if [ $((round % 2)) = 1 ]; then k=$(( (i + round) % n )); else k=$(( (n - 1 - i + round) % n )); fi
    contender "${contenders[$k]}"
  done
done

# A window of the program with the given size, as WIDTH/HEIGHT/X/Y shell assignments.
window() { xdotool search --onlyvisible --pid $pid 2>/dev/null | while read -r win; do
    xdotool getwindowgeometry --shell "$win" | tr '\n' ' ' | grep -q "WIDTH=$1 HEIGHT=$2 " &&
      { xdotool getwindowgeometry --shell "$win"; break; }; done; }
wait_window() { for i in $(seq 1000); do [ -n "$(window "$1" "$2")" ] && return; sleep 0.01; done
  echo "no $1x$2 window: $(cat "$home/log")" >&2; exit 1; }
file=$home/Desktop/screencapture001.png
# A fresh process of a build (ours or before) captures the whole screen and saves it as PNG.
save_with() {
  rm -f "$file"
  HOME=$home XDG_CONFIG_HOME=$home/.config XDG_RUNTIME_DIR=$home/runtime "$2" \
    >>"$home/log" 2>&1 &
  pid=$!
  # Until the program holds its hot key, the key opens nothing.
  for try in $(seq 100); do
    xdotool key super+shift+5
    for i in $(seq 20); do [ -n "$(window 392 264)" ] && break 2; sleep 0.01; done
  done
  wait_window 392 264
  eval "$(window 392 264)"
  xdotool mousemove $((X + 72)) $((Y + 54)) click 1            # Screen
  wait_window 420 482
  eval "$(window 420 482)"
  xdotool mousemove $((X + 378)) $((Y + 45)) click 1 mousemove $((w - 20)) $((h - 20)) # All
  sleep 0.3
  "$hand" save "$file" | sed "s/^/$1 /" >> "$log"
  identify -format '%wx%h\n' "$file" | grep -qx "${w}x$h" || { echo "not a full-screen PNG"; exit 1; }
  echo "$1 save-peak $(awk '/VmHWM/ {print $2}' /proc/$pid/status)" >> "$log"
  echo "$1 save-bytes $(stat -c %s "$file")" >> "$log"
  kill $pid; wait $pid 2>/dev/null || true
}
for round in $(seq "$saves"); do
  save_with ours "$program"
  [ -n "$before" ] && save_with before "$before"
  start=$(date +%s%N)
  import -window root "$home/peer.png"
  echo "peer save $(( ($(date +%s%N) - start) / 1000 ))e-3" >> "$log"
  echo "peer save-bytes $(stat -c %s "$home/peer.png")" >> "$log"
done
EOF
done
load_end=$(cut -d' ' -f1-3 /proc/loadavg)

python3 - "$out" "$sizes" "$load_start" "$load_end" <<'PY'
import sys, statistics, os
out, sizes, load_start, load_end = sys.argv[1], sys.argv[2].split(), sys.argv[3], sys.argv[4]
med = statistics.median
def ratio(a, b):
    return f"{a / b:.2f}x" if a and b else "-"
print(f"load average (1, 5, 15 min): {load_start} at the start, {load_end} at the end")
for size in sizes:
    data = {}
    for line in open(os.path.join(out, size)):
        f = line.split()
        who, what = f[0], f[1]
        if what == "session":
            what = "first" if f[2] == "1" else "later"
            value = float(f[3])
        else:
            value = float(f[2])
        data.setdefault((who, what), []).append(value)
    print(f"\n{size}: medians (ours / peer = ratio)")
    rows = [("hot key -> dimmed overlay, first session (ms)", "first", "peer"),
            ("hot key -> dimmed overlay, later sessions (ms)", "later", "peer"),
            ("start-up until the hot key is held (ms)", "startup", "peer"),
            ("resident memory idle after start-up (MB)", "idle", "peer"),
            ("resident memory 2 s after the sessions (MB)", "soon-after", "peer"),
            ("resident memory idle, 20 s after the sessions (MB)", "idle-after", "peer"),
            ("Return -> full-screen PNG on disk (ms), peer import", "save", "peer"),
            ("full-screen PNG size (bytes), peer import", "save-bytes", "peer")]
    scaled = lambda key, v: v / 1024 if key in ("idle", "soon-after", "idle-after") else v
    for name, key, peer in rows:
        a, b = data.get(("ours", key)), data.get((peer, key))
        if not a:
            continue
        ma, mb = scaled(key, med(a)), (scaled(key, med(b)) if b else 0)
        print(f"  {name:55} {ma:10.1f} / {mb:10.1f} = {ratio(ma, mb)}")
    first, later = data.get(("ours", "first")), data.get(("ours", "later"))
    if first and later:
        print(f"  {'ours: later sessions / first session':55} {ratio(med(later), med(first))}")
    for key, name in (("peak", "peak resident memory of the sessions' run (MB)"),
                      ("save-peak", "peak resident memory of a capture and save (MB)")):
        a = data.get(("ours", key))
        if a:
            print(f"  {name:55} {med(a) / 1024:10.1f} (max {max(a) / 1024:.1f})")
    if not any(who == "before" for who, _ in data):
        continue
    print(f"\n{size}, the BEFORE build in the same run: before (/ peer), ours / before")
    for name, key, peer in rows + [("peak resident memory of the sessions' run (MB)", "peak", ""),
                                   ("peak resident memory of a capture and save (MB)",
                                    "save-peak", "")]:
        a, c = data.get(("ours", key)), data.get(("before", key))
        if not a or not c:
            continue
        b = data.get((peer, key)) if peer else None
        factor = 1024 if key in ("peak", "save-peak") else 1
        mc = scaled(key, med(c)) / factor
        against = f" ({ratio(mc, scaled(key, med(b)))} of the peer)" if b else ""
        print(f"  {name:55} {mc:10.1f}{against:22} ours / before = {ratio(med(a), med(c))}")
    before_first, before_later = data.get(("before", "first")), data.get(("before", "later"))
    if before_first and before_later:
        print(f"  {'before: later sessions / first session':55} "
              f"{ratio(med(before_later), med(before_first))}")
PY
