#!/usr/bin/env bash
# Export time of each format for the 10-second demo at 1920 pixels wide, beside the ffmpeg tool
# encoding the same frames (decoded from the high-quality MP4 export) with the same settings.
# Usage: bench/media/export-formats.sh BUILD_DIR [OUT_DIR] [FORMAT...]   (default: every format)
# Prints one line per format: seconds for the export, seconds for the tool, and their ratio.
# The export's time includes rendering every frame on the GPU; the tool's includes decoding the MP4.
set -euo pipefail
build="$1"
out="${2:-$(mktemp -d)}"
shift $(( $# < 2 ? $# : 2 ))
wanted=" ${*:-mp4 hevc webm av1 gif webp} "
program="$build/src/app/lumaquill"
mkdir -p "$out"
export LUMAQUILL_ENCODER=software QT_QPA_PLATFORM=offscreen

seconds() { python3 -c 'import sys,time; print(f"{time.time():.3f}")'; }
# The frames the tool encodes: the demo as the default MP4.
[ -f "$out/frames.mp4" ] || "$program" --export-video "$out/frames.mp4" --duration 10 >/dev/null

run() {  # name, lumaquill options, file, ffmpeg input options, ffmpeg output options
  local name="$1" options="$2" file="$3" filters="$4" encoder="$5"
  [[ "$wanted" == *" $name "* ]] || return 0
  local start end ours tool
  start=$(seconds)
  # shellcheck disable=SC2086
  "$program" --export-video "$out/ours-$file" --duration 10 --width 1920 $options >/dev/null
  end=$(seconds); ours=$(python3 -c "print($end - $start)")
  start=$(seconds)
  # shellcheck disable=SC2086
  ffmpeg -hide_banner -loglevel error -y -i "$out/frames.mp4" $filters $encoder "$out/tool-$file"
  end=$(seconds); tool=$(python3 -c "print($end - $start)")
  python3 -c "print(f'{\"$name\":5} ours {$ours:7.2f} s  tool {$tool:7.2f} s  ratio {$ours/$tool:5.2f}')"
}

run mp4 "" out.mp4 "-an" "-c:v libx264 -preset veryfast -profile:v high -b:v 12M -maxrate 12M -bufsize 12M"
run hevc "--format hevc" hevc.mp4 "-an" "-c:v libx265 -preset veryfast -crf 24 -x265-params log-level=none -tag:v hvc1"
run webm "--format webm" out.webm "-an" \
  "-c:v libvpx-vp9 -crf 31 -b:v 0 -deadline good -cpu-used 5 -row-mt 1 -tile-columns 2"
run av1 "--format av1" av1.mp4 "-an" "-c:v libsvtav1 -crf 30 -preset 10"
run gif "--format gif" out.gif "-an" \
  "-filter_complex fps=15,split[a][b];[a]palettegen=max_colors=256:stats_mode=full[p];[b][p]paletteuse=dither=sierra2_4a"
run webp "--format webp" out.webp "-an -vf fps=15" \
  "-c:v libwebp_anim -quality 85 -lossless 0 -compression_level 4 -loop 0"
