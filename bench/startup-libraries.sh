#!/usr/bin/env bash
# What the program loads before it holds the capture hot key: the shared objects mapped into the
# process once its start-up is over, and the time of that start-up, on an Xvfb with a fresh home
# (no start-up message, no sounds). Each round starts the program, waits until its libraries stop
# changing (polled every 10 ms, stable for 300 ms) and kills it; the figures are medians of the
# rounds: the number of shared objects, the dynamic loader's own start-up time (LD_DEBUG
# statistics: relocating and initialising what is linked), and the wall time from exec to the
# last change of the mapped objects. PROGRAM, when set, is the program to measure instead of this
# tree's (another build, to compare); ROUNDS the number of rounds (default 7).
set -euo pipefail
cd "$(dirname "$0")/.."
preset=${PRESET:-default}
rounds=${ROUNDS:-7}
if [ -z "${PROGRAM:-}" ]; then
  cmake --build --preset "$preset" --target corvanellite corvanel_bundle >/dev/null
fi
program=${PROGRAM:-$PWD/build/$preset/CorvanelLite.app/Contents/bin/corvanellite}
xvfb-run -a -s "-screen 0 1920x1080x24 +extension MIT-SHM" bash -s "$program" "$rounds" \
  "$PWD/bench" <<'INNER'
set -euo pipefail
program=$1 rounds=$2 bench=$3
picture=/nonexistent
source "$bench/capture-bench-home.sh"
objects() { grep -o '/[^ ]*\.so[^ /]*$' "/proc/$1/maps" 2>/dev/null | sort -u | wc -l; }
now() { date +%s%N; }
counts=() loader=() walls=()
for round in $(seq "$rounds"); do
  log=$(mktemp)
  start=$(now)
  HOME=$home XDG_CONFIG_HOME=$home/.config XDG_RUNTIME_DIR=$home/runtime \
    LD_DEBUG=statistics LD_DEBUG_OUTPUT=$log "$program" >/dev/null 2>&1 & pid=$!
  last=-1 changed=$start
  while :; do
    n=$(objects $pid)
    t=$(now)
    if [ "$n" != "$last" ]; then last=$n changed=$t; fi
    if [ $(( (t - changed) / 1000000 )) -ge 300 ] && [ "$n" -gt 0 ]; then break; fi
    sleep 0.01
  done
  kill $pid; wait $pid 2>/dev/null || true
  counts+=("$last")
  walls+=($(( (changed - start) / 1000000 )))
  # "total startup time in dynamic loader: 1234567 cycles" or "...: 12.34 milliseconds"
  loader+=("$(cat "$log".* 2>/dev/null | grep -m1 'total startup time' | sed 's/.*: *//')")
  rm -f "$log" "$log".*
done
median() { printf '%s\n' "$@" | sort -n | awk '{a[NR]=$0} END {print a[int((NR+1)/2)]}'; }
echo "shared objects mapped after start-up: $(median "${counts[@]}")"
echo "dynamic loader start-up (LD_DEBUG statistics, median): $(printf '%s\n' "${loader[@]}" | sort -n | awk '{a[NR]=$0} END {print a[int((NR+1)/2)]}')"
echo "exec to the last library mapped, ms (median of $rounds): $(median "${walls[@]}")"
echo "load average: $(cut -d' ' -f1-3 /proc/loadavg)"
INNER
