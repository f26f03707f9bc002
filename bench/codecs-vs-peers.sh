#!/usr/bin/env bash
# The still writers beside peer tools on the same 1920x1080 capture, in one run:
#   GIF  (quantise to 256 colours + encode): ours vs ImageMagick -colors 256 +dither, and our
#        LZW encoder alone vs gifsicle re-encoding the same 256-colour picture;
#   JPEG (quality 80): ours vs cjpeg;
#   PNG  (true colour): ours vs ImageMagick.
# Times are the median of 11 runs of a whole program, with the fastest and slowest run and the
# peak resident memory of each: ours is bench/StillSave.cpp reading a PPM and saving through the
# still output (temporary file and rename included), or bench/JpegSave.cpp handing the mapped PPM
# to the JPEG writer; ImageMagick reads its pixel cache, cjpeg the same PPM, gifsicle a GIF. The
# in-process numbers of bench/CodecsBench.cpp (no reading, no program start) come first.
# Finally every format is saved from a 3840x2160 capture, with its peak memory.
set -euo pipefail
cd "$(dirname "$0")/.."
preset=${PRESET:-default}
picture=${PICTURE:-/work/shared/bench/desktop-1920x1080.png}
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
cmake --build --preset "$preset" --target codecs_bench still_save jpeg_save >/dev/null
bin=build/$preset/bench

CORVANEL_BENCH_INPUT="$picture" "$bin/codecs_bench" --benchmark_repetitions=3 \
  --benchmark_report_aggregates_only=true --benchmark_filter='Octree|GifSave|Jpeg|StillSave'

convert "$picture" "$out/capture.mpc"
convert "$picture" -depth 8 "$out/capture.ppm"
convert "$out/capture.mpc" -colors 256 +dither "$out/peer.gif"
convert -size 1x1 xc:gray -depth 8 "$out/pixel.ppm"

median_ms() { # command... -> "median (fastest-slowest)" milliseconds of 11 runs
  local runs=() start end
  for _ in 1 2 3 4 5 6 7 8 9 10 11; do
    start=$(date +%s%N)
    "$@" >/dev/null 2>&1
    end=$(date +%s%N)
    runs+=($(( (end - start) / 1000 )))
  done
  printf '%s\n' "${runs[@]}" | sort -n |
    awk '{t[NR] = $1 / 1000} END {printf "%5.1f (%.1f-%.1f)", t[6], t[1], t[11]}'
}
peak_mb() { # command... -> peak resident memory in MB
  /usr/bin/time -f '%M' "$@" 2>&1 >/dev/null | tail -1 | awk '{printf "%.0f", $1 / 1024}'
}
size_kb() { stat -c %s "$1" | awk '{printf "%.0f", $1 / 1024}'; }
row() { # label file command...
  local label=$1 file=$2
  shift 2
  local ms mb
  ms=$(median_ms "$@")
  mb=$(peak_mb "$@")
  printf '  %-48s %17s ms %4s MB %6s KB\n' "$label" "$ms" "$mb" "$(size_kb "$file")"
}

echo
echo "Whole programs on $(identify -format '%wx%h' "$picture") ($picture):"
echo "  GIF:"
row "ours (quantise, encode)" "$out/ours.gif" "$bin/still_save" "$out/capture.ppm" "$out/ours.gif" 1
row "ImageMagick -colors 256 +dither (from cache)" "$out/im.gif" \
  convert "$out/capture.mpc" -colors 256 +dither "$out/im.gif"
row "ImageMagick, one thread" "$out/im1.gif" \
  env MAGICK_THREAD_LIMIT=1 convert "$out/capture.mpc" -colors 256 +dither "$out/im1.gif"
row "gifsicle re-encoding ImageMagick's GIF" "$out/gifsicle.gif" \
  sh -c "gifsicle --no-warnings '$out/peer.gif' > '$out/gifsicle.gif'"
echo "  JPEG (quality 80):"
row "ours, through the still output" "$out/ours.jpg" "$bin/still_save" "$out/capture.ppm" "$out/ours.jpg" 2
row "ours, the JPEG writer alone (bench/JpegSave.cpp)" "$out/alone.jpg" "$bin/jpeg_save" "$out/capture.ppm" "$out/alone.jpg" 80
row "cjpeg (from PPM)" "$out/cjpeg.jpg" cjpeg -quality 80 -outfile "$out/cjpeg.jpg" "$out/capture.ppm"
row "ours, program start (1x1 PPM, JpegSave)" "$out/pixel.jpg" \
  "$bin/jpeg_save" "$out/pixel.ppm" "$out/pixel.jpg" 80
row "cjpeg, program start (1x1 PPM)" "$out/cpixel.jpg" \
  cjpeg -quality 80 -outfile "$out/cpixel.jpg" "$out/pixel.ppm"
# The writer alone and cjpeg once more, run by turns so that both meet the same load on a shared
# machine: the median of 15 runs each, and their ratio.
alternating=$(
  for _ in $(seq 15); do
    t0=$(date +%s%N)
    "$bin/jpeg_save" "$out/capture.ppm" "$out/alone.jpg" 80
    t1=$(date +%s%N)
    cjpeg -quality 80 -outfile "$out/cjpeg.jpg" "$out/capture.ppm"
    t2=$(date +%s%N)
    echo $(( (t1 - t0) / 1000 )) $(( (t2 - t1) / 1000 ))
  done
)
median_of() { sort -n | awk '{t[NR] = $1 / 1000} END {printf "%.1f", t[int((NR + 1) / 2)]}'; }
ours_ms=$(awk '{print $1}' <<<"$alternating" | median_of)
cjpeg_ms=$(awk '{print $2}' <<<"$alternating" | median_of)
echo "  by turns, 15 runs each: the JPEG writer alone $ours_ms ms, cjpeg $cjpeg_ms ms" \
  "(ours / cjpeg $(awk -v a="$ours_ms" -v b="$cjpeg_ms" 'BEGIN {printf "%.2f", a / b}'))"
same() { cmp -s "$1" "$2" && echo "the same bytes" || echo "different bytes"; }
echo "  (ours and cjpeg's files: $(same "$out/alone.jpg" "$out/cjpeg.jpg") from the JPEG writer," \
  "$(same "$out/ours.jpg" "$out/cjpeg.jpg") through the still output)"
echo "  PNG (true colour):"
row "ours" "$out/ours.png" "$bin/still_save" "$out/capture.ppm" "$out/ours.png" 5
row "ImageMagick (from cache)" "$out/im.png" convert "$out/capture.mpc" "$out/im.png"
row "ImageMagick, one thread" "$out/im1.png" \
  env MAGICK_THREAD_LIMIT=1 convert "$out/capture.mpc" "$out/im1.png"
echo "  reading the input alone:"
row "ours: read the PPM" "$out/capture.ppm" "$bin/still_save" "$out/capture.ppm" - -1
row "ImageMagick: read the cache" "$out/capture.mpc" convert "$out/capture.mpc" null:
row "cjpeg's input, for scale: the PPM" "$out/capture.ppm" cat "$out/capture.ppm"
echo "  (our program's start-up with its libraries and the PPM read are in every 'ours' row; the"
echo "   in-process JpegFile, GifSave and StillSave numbers above leave them out)"

echo
echo "Every format from a 3840x2160 capture (the 1920x1080 one doubled), peak memory:"
for f in "0 bmp" "1 gif" "2 jpg" "3 pdf" "4 pict" "5 png" "6 psd" "9 tga" "10 tiff"; do
  set -- $f
  printf '  %-5s %6s MB\n' "$2" "$(peak_mb "$bin/still_save" "$out/capture.ppm" "$out/4k.$2" "$1" 5 2)"
done
