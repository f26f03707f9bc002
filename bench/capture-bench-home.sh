# Sourced by the capture benchmarks (capture-vs-import.sh, capture-start-steps.sh) inside their
# Xvfb: a fresh home for the program in $home (removed at exit, with the program $pid and the
# picture viewer $viewer stopped), whose preferences are no start-up message, no sounds and the
# plist entries of the array $entries; and the desktop picture $picture shown full screen when it
# exists.
home=$(mktemp -d /tmp/corvanel-capture-bench-XXXXXX)
pid= viewer=
trap 'kill $pid 2>/dev/null || true; kill $viewer 2>/dev/null || true; rm -rf "$home"' EXIT
mkdir -p "$home/Desktop" "$home/.config/cfprefs" "$home/runtime"
chmod 700 "$home/runtime"
{
  echo '<?xml version="1.0" encoding="UTF-8"?>'
  echo '<plist version="1.0"><dict>'
  echo '<key>show_startup_message</key><false/>'
  echo '<key>interface_sounds</key><false/>'
  for entry in ${entries[@]+"${entries[@]}"}; do echo "$entry"; done
  echo '</dict></plist>'
} > "$home/.config/cfprefs/com.brannock.corvanelLite.plist"
if [ -f "$picture" ]; then
  display -geometry +0+0 -borderwidth 0 "$picture" & viewer=$!
  for i in $(seq 500); do xdotool search --onlyvisible --pid $viewer >/dev/null 2>&1 && break; sleep 0.01; done
fi
