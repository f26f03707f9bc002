#!/usr/bin/env bash
# Times Settings::Save and Settings::Load (bench/PreferencesBench.cpp), and beside them a peer on
# the very file they wrote: Python's plistlib loading the saved domain and dumping it again.
set -euo pipefail
cd "$(dirname "$0")/.."
preset=${PRESET:-default}
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
cmake --build --preset "$preset" --target preferences_bench >/dev/null
PREFS_BENCH_FOLDER="$out" build/$preset/bench/preferences_bench --benchmark_repetitions=3 \
  --benchmark_report_aggregates_only=true
file=$(ls "$out"/cfprefs/*.plist | head -1)
/usr/bin/python3 - "$file" <<'PY'
import plistlib, sys, time
path = sys.argv[1]
n = 200
t = time.perf_counter()
for _ in range(n):
    with open(path, "rb") as f:
        d = plistlib.load(f)
load = (time.perf_counter() - t) / n * 1e6
t = time.perf_counter()
for _ in range(n):
    with open(path + ".out", "wb") as f:
        plistlib.dump(d, f)
dump = (time.perf_counter() - t) / n * 1e6
print(f"peer: plistlib load {load:.0f} us, dump {dump:.0f} us ({len(d)} keys)")
PY
