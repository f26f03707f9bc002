#!/usr/bin/env bash
# The still writers' rows of the performance table, each as ours / peer on the same pixels:
#   PNG   time and size vs ImageMagick (convert, from its pixel cache);
#   GIF   time, peak memory and RMSE vs ImageMagick -colors 256 +dither;
#   JPEG  size vs cjpeg -optimize, writer time vs plain cjpeg (quality 80; bench/JpegSave.cpp),
#         and the two writers in one process (bench/CodecsBench.cpp);
#   TIFF  LZW size and time vs ImageMagick -compress LZW;
#   PDF   whole-process time and size vs tiff2pdf -z (from an uncompressed TIFF).
# Ours is bench/StillSave.cpp saving the PPM the way a capture is saved (temporary file and
# rename included). Each round runs ours and then the peer, so both meet the same load on a
# shared machine; a ratio is the median of ours over the median of the peer's, ROUNDS rounds
# (11 unless given). The load average before and after is printed with the figures.
# BASELINE=dir (the bench/ folder of another build, e.g. the main branch before a change) runs
# that build's harnesses too, in the same rounds between ours and the peer, and prints their
# ratios to the same peer runs on a "before" line under each row.
#   PICTURE=file.png ROUNDS=n PRESET=name BASELINE=dir bench/writers-vs-peers.sh
set -euo pipefail
cd "$(dirname "$0")/.."
preset=${PRESET:-default}
picture=${PICTURE:-/work/shared/bench/desktop-1920x1080.png}
rounds=${ROUNDS:-11}
baseline=${BASELINE:-}
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
cmake --build --preset "$preset" --target still_save jpeg_save codecs_bench >/dev/null
bin=build/$preset/bench

convert "$picture" "$out/capture.mpc"
convert "$picture" -depth 8 "$out/capture.ppm"
convert "$picture" -depth 8 -compress None "$out/capture.tif"

micros() { # command... -> the run's wall time in microseconds
  local start end
  start=$(date +%s%N)
  "$@" >/dev/null 2>&1
  end=$(date +%s%N)
  echo $(( (end - start) / 1000 ))
}
median() { sort -n | awk '{t[NR] = $1} END {print t[int((NR + 1) / 2)]}'; }
peak_kb() { /usr/bin/time -f '%M' "$@" 2>&1 >/dev/null | tail -1; }
size() { stat -c %s "$1"; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN {printf "%.2f", a / b}'; }

# by_turns command -- command [-- command]: the median wall time of each, in microseconds, in
# the order given; each round runs every command once, in that order.
by_turns() {
  local commands=() current="" arg i
  for arg in "$@"; do
    if [ "$arg" = -- ]; then commands+=("$current"); current=""; else current+=" $(printf '%q' "$arg")"; fi
  done
  commands+=("$current")
  local times=""
  for _ in $(seq "$rounds"); do
    local line=""
    for i in "${!commands[@]}"; do line+="$(eval "micros ${commands[$i]}") "; done
    times+="$line"$'\n'
  done
  local medians=""
  for i in "${!commands[@]}"; do
    medians+="$(awk -v c=$((i + 1)) 'NF {print $c}' <<<"$times" | median) "
  done
  echo "$medians"
}

# ours_and_peer harness input output arguments... -- peer-command...: by_turns of our harness,
# the baseline's same harness when BASELINE is given, and the peer. Prints "ours peer" and, with
# a baseline, a third field: the baseline's median.
ours_and_peer() {
  local ours=() peer=() seen=0 arg
  for arg in "$@"; do
    if [ "$arg" = -- ]; then seen=1; elif [ $seen = 0 ]; then ours+=("$arg"); else peer+=("$arg"); fi
  done
  if [ -n "$baseline" ]; then
    # The baseline writes its own file (before-NAME), so that the sizes printed stay ours.
    local o b p before=("${ours[@]}")
    before[2]="$(dirname "${ours[2]}")/before-$(basename "${ours[2]}")"
    read -r o b p < <(by_turns "$bin/${ours[0]}" "${ours[@]:1}" -- \
      "$baseline/${ours[0]}" "${before[@]:1}" -- "${peer[@]}")
    echo "$o $p $b"
  else
    by_turns "$bin/${ours[0]}" "${ours[@]:1}" -- "${peer[@]}"
  fi
}

print_row() { # label ours-us peer-us ours-file peer-file [extra]
  printf '  %-6s time %5.1f / %5.1f ms = %s   size %8s / %8s B = %s%s\n' "$1" \
    "$(awk -v t="$2" 'BEGIN {print t / 1000}')" "$(awk -v t="$3" 'BEGIN {print t / 1000}')" \
    "$(ratio "$2" "$3")" "$(size "$4")" "$(size "$5")" "$(ratio "$(size "$4")" "$(size "$5")")" \
    "${6:-}"
}

before_row() { # baseline-us peer-us: the baseline's line, when there is one
  [ -n "$1" ] || return 0
  printf '         before: time %5.1f ms = %s of the same peer runs\n' \
    "$(awk -v t="$1" 'BEGIN {print t / 1000}')" "$(ratio "$1" "$2")"
}
# How many shared objects a harness loads: the window toolkit's would more than double it.
objects() { ldd "$1" | wc -l; }

echo "Writers on $(identify -format '%wx%h' "$picture") ($picture), $rounds rounds by turns," \
  "load $(cut -d' ' -f1-3 /proc/loadavg):"
echo "  shared objects loaded: still_save $(objects "$bin/still_save"), jpeg_save $(objects "$bin/jpeg_save")${baseline:+; before: still_save $(objects "$baseline/still_save"), jpeg_save $(objects "$baseline/jpeg_save")}"

read -r o p b < <(ours_and_peer still_save "$out/capture.ppm" "$out/ours.png" 5 -- \
  convert "$out/capture.mpc" "$out/peer.png")
print_row PNG "$o" "$p" "$out/ours.png" "$out/peer.png" "   (ImageMagick)"
before_row "$b" "$p"

read -r o p b < <(ours_and_peer still_save "$out/capture.ppm" "$out/ours.gif" 1 -- \
  convert "$out/capture.mpc" -colors 256 +dither "$out/peer.gif")
mem_ours=$(peak_kb "$bin/still_save" "$out/capture.ppm" "$out/ours.gif" 1)
mem_peer=$(peak_kb convert "$out/capture.mpc" -colors 256 +dither "$out/peer.gif")
rmse() { compare -metric RMSE "$out/capture.ppm" "$1" null: 2>&1 | sed 's/.*(\(.*\))/\1/'; }
print_row GIF "$o" "$p" "$out/ours.gif" "$out/peer.gif" \
  "   memory $((mem_ours / 1024)) / $((mem_peer / 1024)) MB = $(ratio "$mem_ours" "$mem_peer"), RMSE $(rmse "$out/ours.gif") / $(rmse "$out/peer.gif") (ImageMagick)"
printf '         (GIF: %s colours ours, %s ImageMagick)\n' \
  "$(identify -format '%k' "$out/ours.gif")" "$(identify -format '%k' "$out/peer.gif")"
before_row "$b" "$p"

read -r o p b < <(ours_and_peer jpeg_save "$out/capture.ppm" "$out/ours.jpg" 80 -- \
  cjpeg -quality 80 -outfile "$out/plain.jpg" "$out/capture.ppm")
cjpeg -quality 80 -optimize -outfile "$out/optimised.jpg" "$out/capture.ppm"
print_row JPEG "$o" "$p" "$out/ours.jpg" "$out/optimised.jpg" \
  "   (time vs plain cjpeg, size vs cjpeg -optimize)"
before_row "$b" "$p"
# The same optimised Huffman tables cost cjpeg a second pass too: ours beside cjpeg -optimize.
read -r o q < <(by_turns "$bin/jpeg_save" "$out/capture.ppm" "$out/ours.jpg" 80 -- \
  cjpeg -quality 80 -optimize -outfile "$out/optimised.jpg" "$out/capture.ppm")
printf '         beside cjpeg -optimize: %5.1f / %5.1f ms = %s; the files %s\n' \
  "$(awk -v t="$o" 'BEGIN {print t / 1000}')" "$(awk -v t="$q" 'BEGIN {print t / 1000}')" \
  "$(ratio "$o" "$q")" "$(cmp -s "$out/ours.jpg" "$out/optimised.jpg" && echo "are the same bytes" || echo differ)"
# The writers without their processes: ours and libjpeg as cjpeg runs it, in one process on the
# same decoded pixels, their runs interleaved at random (bench/CodecsBench.cpp).
read -r io ip < <(CORVANEL_BENCH_INPUT="$picture" "$bin/codecs_bench" --benchmark_filter='^JpegFile' \
  --benchmark_repetitions="$rounds" --benchmark_enable_random_interleaving=true \
  --benchmark_min_time=0.05 --benchmark_report_aggregates_only=true --benchmark_format=csv \
  2>/dev/null | awk -F, '/JpegFile_median/ {o = $3} /JpegFilePlainLibjpeg_median/ {p = $3}
                          END {print o, p}')
printf '         in one process: %5.2f / %5.2f ms = %s (libjpeg with the standard tables)\n' \
  "$io" "$ip" "$(ratio "$io" "$ip")"

read -r o p b < <(ours_and_peer still_save "$out/capture.ppm" "$out/ours.tif" 10 -- \
  convert "$out/capture.mpc" -compress LZW "$out/peer.tif")
print_row TIFF "$o" "$p" "$out/ours.tif" "$out/peer.tif" "   (ImageMagick LZW)"
before_row "$b" "$p"

read -r o p b < <(ours_and_peer still_save "$out/capture.ppm" "$out/ours.pdf" 3 -- \
  tiff2pdf -z -o "$out/peer.pdf" "$out/capture.tif")
print_row PDF "$o" "$p" "$out/ours.pdf" "$out/peer.pdf" "   (tiff2pdf -z)"
before_row "$b" "$p"

# The pixels each writer keeps: what an independent reader decodes against the input.
same_pixels() { # file -> "exact" or the count of differing pixels
  local ae
  ae=$(compare -metric AE "$out/capture.ppm" "$1" null: 2>&1 || true)
  [ "$ae" = 0 ] && echo exact || echo "$ae pixels differ"
}
pdf_pixels() {
  pdfimages -png "$out/ours.pdf" "$out/pdfimage" >/dev/null 2>&1 &&
    same_pixels "$out/pdfimage-000.png"
}
echo "  pixels as decoded: PNG $(same_pixels "$out/ours.png"), TIFF $(same_pixels "$out/ours.tif")," \
  "PDF image $(pdf_pixels)"
echo "  load after: $(cut -d' ' -f1-3 /proc/loadavg)"
