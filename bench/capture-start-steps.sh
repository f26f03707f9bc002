#!/usr/bin/env bash
# The start of a capture, from the capture hot key to the overlay on screen, measured inside the
# program step by step, on an Xvfb of SIZE (1920x1080 unless given) showing the shared desktop
# picture scaled to it. The program runs
# with CORVANEL_CAPTURE_START_TIMES set and prints the time of each step from the arrival of the
# hot key's X event (see platform/events/CaptureStartTimes.h). Without a window manager the
# overlay's exposures are gathered while it is shown and painted as one ("overlay painted into the
# backing store": the port put on the window); the capture-type window is made after that. Several processes
# are started, and each opens several sessions (each cancelled with Escape), so the first session
# of a process and the later ones are both seen. Beside the program's own view,
# bench/overlay_latency_probe drives the sessions and times them from outside: from its XTEST key
# press to the first screen pixel the overlay changed. The shell-polling view with a peer beside
# it is capture-vs-import.sh.
set -euo pipefail
cd "$(dirname "$0")/.."
preset=${PRESET:-default}
picture=${PICTURE:-/work/shared/bench/desktop-1920x1080.png}
processes=${PROCESSES:-3}
size=${SIZE:-1920x1080}
sessions=${SESSIONS:-4}
# PROGRAM, when set, is the program to time instead of this tree's (another build, to compare;
# one without the timings shows in the outside view only).
cmake --build --preset "$preset" --target corvanellite corvanel_bundle overlay_latency_probe >/dev/null
program=${PROGRAM:-$PWD/build/$preset/CorvanelLite.app/Contents/bin/corvanellite}
probe=$PWD/build/$preset/bench/overlay_latency_probe
out=$(mktemp /tmp/corvanel-capture-start-XXXXXX)
scaled=$(mktemp /tmp/corvanel-capture-start-XXXXXX.png)
trap 'rm -f "$out" "$scaled"' EXIT
convert "$picture" -resize "${size}!" "$scaled"

xvfb-run -a -s "-screen 0 ${size}x24 +extension MIT-SHM" bash -s "$program" "$scaled" \
  "$processes" "$sessions" "$out" "$PWD/bench" "$probe" "${size%x*}" "${size#*x}" <<'EOF'
set -euo pipefail
program=$1 picture=$2 processes=$3 sessions=$4 out=$5 bench=$6 probe=$7 w=$8 h=$9
source "$bench/capture-bench-home.sh"
for p in $(seq "$processes"); do
  CORVANEL_CAPTURE_START_TIMES=1 HOME=$home XDG_CONFIG_HOME=$home/.config XDG_RUNTIME_DIR=$home/runtime \
    "$program" >"$home/log" 2>&1 &
  pid=$!
  xdotool mousemove $((w - 20)) $((h - 20))
  # The probe waits until the hot key is grabbed, then presses it and Escape for each session.
  "$probe" "$sessions" $((w / 2)) $((h / 20)) > "$home/probe"
  kill $pid; wait $pid 2>/dev/null || true
  sed -n "s/^step /process $p session /p" "$home/log" >> "$out"
  sed "s/^probe /process $p probe /" "$home/probe" >> "$out"
done
EOF

# Two tables: the steps of the capture's start, each as the time it took (from the step before
# it), and the time since the hot key at which each step was done; for the first session of
# each process and as the median (and range) of the later sessions.
python3 - "$out" <<'PY'
import sys, statistics
steps = [
    ("hot key arrives", "X server -> program (server time)"),
    ("hot key reaches the application", "hot key dispatched"),
    ("overlay window creation starts", "freeze (AreaSelector::Freeze)"),
    ("overlay window made", "overlay window and port made"),
    ("overlay pixels flushed", "first draw into the port (DrawContent)"),
    ("full-screen mode begun", "full-screen mode (keyboard held)"),
    ("overlay exposed", "overlay map sent, mapped and exposed"),
    ("overlay paint starts", "until Qt paints the overlay"),
    ("overlay on the X server", "Qt's paint events (gathered), round trip"),
    ("overlay painted into the backing store", "overlay paint (port -> window, MIT-SHM)"),
    ("overlay shown", "rest of the overlay's show"),
    ("capture-type window made from the nib", "capture-type window from the nib"),
    ("capture-type window shown", "capture-type window shown"),
]
sessions = {}
probe = {}
for line in open(sys.argv[1]):
    f = line.split()
    if f[2] == "probe":
        probe[(int(f[1]), int(f[3]))] = float(f[4])
        continue
    key = (int(f[1]), int(f[3]))
    step = " ".join(f[6:])
    if "X server to" in step:
        sessions.setdefault(key, {})["late"] = float(f[5])
    else:
        sessions.setdefault(key, {})[step] = float(f[4])
def table(rows, title):
    print(f"{title:48} {'first sessions':>22} {'later: median (range)':>26}")
    for name, first, later in rows:
        fs = " ".join(f"{v:.1f}" for v in first)
        ls = (f"{statistics.median(later):.1f} ({min(later):.1f}-{max(later):.1f})"
              if later else "")
        print(f"{name:48} {fs:>22} {ls:>26}")
    print()
rows = []
for i, (step, name) in enumerate(steps):
    first, later = [], []
    for (p, s), t in sorted(sessions.items()):
        if i == 0:
            v = t.get("late")
        elif step in t and steps[i - 1][0] in t:
            v = t[step] - t[steps[i - 1][0]]
        else:
            v = None
        if v is not None:
            (first if s == 1 else later).append(v)
    rows.append((name, first, later))
table(rows, "step (ms)")
rows = []
for step in [r[0] for r in steps[1:]] + ["IDD_CAPTURE_TYPE on the X server"]:
    first = [t[step] for (p, s), t in sorted(sessions.items()) if s == 1 and step in t]
    later = [t[step] for (p, s), t in sorted(sessions.items()) if s > 1 and step in t]
    rows.append((step, first, later))
table(rows, "done at, since the hot key (ms)")
first = [v for (p, s), v in sorted(probe.items()) if s == 1]
later = [v for (p, s), v in sorted(probe.items()) if s > 1]
table([("hot key sent -> screen pixel changed", first, later)],
      "outside: XTEST key to the overlay's pixels (ms)")
PY
