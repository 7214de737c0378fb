#!/usr/bin/env bash
# The engine program on long inputs: clean-audio on HOURS of quiet pink noise (48 kHz mono WAV) and
# a dub of the longest script it takes (32 KiB of English); prints the wall time and the peak
# memory of each. Memory must stay flat whatever the length (the audio is streamed).
#   bench/engine/run-long-inputs.sh <build dir> [hours]
set -euo pipefail
build="$1"; hours="${2:-3}"
engine="$build/src/app/cli/lumaquill"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

seconds=$(( hours * 3600 ))
ffmpeg -hide_banner -loglevel error -nostdin -y \
  -f lavfi -i "anoisesrc=color=pink:amplitude=0.0002:sample_rate=48000:duration=$seconds" \
  -ac 1 -c:a pcm_s16le "$work/long.wav"
echo "clean-audio, ${hours} h input ($(stat -c %s "$work/long.wav") bytes):"
/usr/bin/time -f "  wall %e s, peak memory %M KB" "$engine" clean-audio "$work/long.wav" --out "$work/clean.wav" --json \
  >/dev/null

python3 - "$work/script.json" <<'PY'
import json, sys
text = ""
while len((text + "Open the settings panel and choose a workspace for your team. ").encode()) <= 32 * 1024:
    text += "Open the settings panel and choose a workspace for your team. "
json.dump({"en": text}, open(sys.argv[1], "w"))
PY
echo "dub of a 32 KiB script:"
/usr/bin/time -f "  wall %e s, peak memory %M KB" "$engine" dub --langs en --out-dir "$work/dubs" \
  --script-json "$work/script.json" --json >/dev/null
echo "  track: $(stat -c %s "$work/dubs/dub-en.wav") bytes"
