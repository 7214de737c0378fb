#!/usr/bin/env bash
# Makes the fuzz targets' seed corpora in fuzz/corpus: small valid files of each kind the studio
# reads (a few KB each), written with the ffmpeg tool and by hand. Run it again to remake them.
#   events/    --events files (JSON arrays of interaction events)
#   answers/   the engine program's output: "clean-audio" and "dub" answers, progress lines, errors
#   images/    --source-image pictures in the common raster formats
#   videos/    movies in the common containers and codecs (with rotation, audio, fragments)
#   sounds/    sound files and movies with sound
#   replies/   support desk reply bodies (JSON objects with a list of messages)
#   projects/  project manifests ("project.json") and autosaved recovery copies
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
corpus="$root/fuzz/corpus"
rm -rf "$corpus/events" "$corpus/answers" "$corpus/images" "$corpus/videos" "$corpus/sounds" "$corpus/replies" \
  "$corpus/projects"
mkdir -p "$corpus/events" "$corpus/answers" "$corpus/images" "$corpus/videos" "$corpus/sounds" "$corpus/replies" \
  "$corpus/projects"

# Bit-exact output without encoder version strings, so the files only change when asked to.
ff() { ffmpeg -hide_banner -loglevel error -y -fflags +bitexact "$@"; }
exact=(-flags +bitexact -map_metadata -1)

# ---- events
cat >"$corpus/events/two-events.json" <<'JSON'
[{"id":"3F2504E0-4F89-11D3-9A0C-0305E82C3301","t":0.5,"x":0.25,"y":0.4,"kind":"move","axRole":"AXPointer","axTitle":"","appName":"Finder","windowTitle":"Downloads"},
 {"id":"3f2504e0-4f89-11d3-9a0c-0305e82c3302","t":1,"x":0.5,"y":0.5,"kind":"click","axRole":"AXButton","axTitle":"Save","axBounds":{"x":0.4,"y":0.45,"width":0.2,"height":0.1},"appName":"Notes","windowTitle":"Draft"}]
JSON
cat >"$corpus/events/all-kinds.json" <<'JSON'
[{"id":"00000000-0000-0000-0000-000000000001","t":0,"x":0,"y":0,"kind":"doubleClick","axRole":"AXCell","axTitle":"Row 1","axBounds":null,"appName":"Sheets","windowTitle":"","extra":[1,2,{"a":null}]},
 {"id":"00000000-0000-0000-0000-000000000002","t":2.25e0,"x":1.5,"y":-0.5,"kind":"scroll","axRole":"AXPointer","axTitle":"\u00e9\ud83d\ude00","appName":"B","windowTitle":"W"},
 {"id":"00000000-0000-0000-0000-000000000003","t":3,"x":0.1,"y":0.9,"kind":"keystroke","axRole":"AXTextField","axTitle":"q\"\\/\n","appName":"C","windowTitle":"X"}]
JSON
printf '[]' >"$corpus/events/empty.json"
printf '{"id":"x"}' >"$corpus/events/object.json"
printf '[{"id":"3F2504E0-4F89-11D3-9A0C-0305E82C3301","t":1,"x":0.5,"y":0.5,"kind":"Click","axRole":"","axTitle":"","appName":"","windowTitle":""}]' \
  >"$corpus/events/bad-kind.json"

# ---- engine answers: the first byte picks the exit status (even 0, odd 1); a line "--stderr--"
# starts standard error.
printf '\x00progress 10%%\n{"ok":true,"output":"/tmp/clean.wav","snr_gain_db":4.5,"removed_s":1.25,"parakeet_rtfx":90,"cuts":[{"start":1.0,"end":1.4,"token":"um","reason":"filler"},{"start_s":2,"end_s":2.5},{"start":5,"end":4}]}\ndone\n' \
  >"$corpus/answers/clean-audio.txt"
printf '\x00{"ok":true,"metrics":{"snr_gain_db":3},"total_removed_s":2.25,"cuts":[{"start":3,"kind":"Filler word"},{"start":1,"end":2,"kind":"silence"}]}' \
  >"$corpus/answers/clean-audio-metrics.txt"
printf '\x00{"ok":true,"tracks":[{"lang":"es","wav":"out/es.wav","duration_s":3.5,"rtfx":12,"text":"Hola"},{"lang":"fr","wav":""},{"wav":"x.wav"},{"lang":"de","wav":"/tmp/de.wav"}]}' \
  >"$corpus/answers/dub.txt"
printf '\x01{"ok":false,"error":"model missing"}\n--stderr--\n  warning: slow disk \n' >"$corpus/answers/failure.txt"
printf '\x01no json here\n--stderr--\n\xe2\x80\x83 Traceback (most recent call last)\xc2\x85\n' >"$corpus/answers/stderr-only.txt"
printf '\x00} before {"ok":"yes","tracks":"none"}' >"$corpus/answers/odd-braces.txt"
printf '\x00[1,2,3]' >"$corpus/answers/array.txt"

# ---- images (--source-image)
ff -f lavfi -i "testsrc2=s=24x16:d=1" -frames:v 1 "${exact[@]}" "$corpus/images/picture.png"
ff -f lavfi -i "testsrc2=s=24x16:d=1" -frames:v 1 -pix_fmt rgba "${exact[@]}" "$corpus/images/alpha.png"
ff -f lavfi -i "testsrc2=s=24x16:d=1" -frames:v 1 "${exact[@]}" "$corpus/images/picture.jpg"
ff -f lavfi -i "testsrc2=s=24x16:d=1" -frames:v 1 "${exact[@]}" "$corpus/images/picture.bmp"
ff -f lavfi -i "testsrc2=s=24x16:d=1" -frames:v 1 "${exact[@]}" "$corpus/images/picture.tiff"
ff -f lavfi -i "testsrc2=s=24x16:d=1" -frames:v 1 -c:v libwebp "${exact[@]}" "$corpus/images/picture.webp"
ff -f lavfi -i "testsrc2=s=24x16:r=5:d=0.6" -c:v gif "${exact[@]}" "$corpus/images/animated.gif"
ff -f lavfi -i "testsrc2=s=24x16:d=1" -frames:v 1 -c:v ppm -f image2 "${exact[@]}" "$corpus/images/picture.ppm"
# A JPEG with an EXIF orientation (turned a quarter): the APP1 segment written by hand.
python3 - "$corpus/images/picture.jpg" "$corpus/images/exif-rotated.jpg" <<'PY'
import struct, sys
data = open(sys.argv[1], 'rb').read()
tiff = b'II*\x00' + struct.pack('<I', 8) + struct.pack('<H', 1) + struct.pack('<HHII', 0x0112, 3, 1, 6) + b'\0\0\0\0'
app1 = b'Exif\x00\x00' + tiff
segment = b'\xff\xe1' + struct.pack('>H', len(app1) + 2) + app1
open(sys.argv[2], 'wb').write(data[:2] + segment + data[2:])
PY
printf '<svg xmlns="http://www.w3.org/2000/svg" width="24" height="16"><rect width="12" height="16" fill="red"/></svg>' \
  >"$corpus/images/picture.svg"

# ---- videos (source video, preview frames)
src=(-f lavfi -i "testsrc2=s=32x24:r=10:d=0.6")
ff "${src[@]}" -c:v libx264 -preset ultrafast -pix_fmt yuv420p -movflags +faststart "${exact[@]}" "$corpus/videos/h264.mp4"
ff "${src[@]}" -c:v libx264 -preset ultrafast -pix_fmt yuv420p -bf 2 "${exact[@]}" "$corpus/videos/h264-bframes.mov"
ff -i "$corpus/videos/h264.mp4" -c copy -metadata:s:v:0 rotate=90 "${exact[@]}" "$corpus/videos/rotated.mp4"
ff "${src[@]}" -f lavfi -i "sine=f=440:d=0.6" -c:v libx264 -preset ultrafast -pix_fmt yuv420p -c:a aac -b:a 32k \
  -shortest "${exact[@]}" "$corpus/videos/with-sound.mp4"
ff "${src[@]}" -c:v libx264 -preset ultrafast -pix_fmt yuv420p -movflags +frag_keyframe+empty_moov+default_base_moof \
  -g 3 "${exact[@]}" "$corpus/videos/fragmented.mov"
ff "${src[@]}" -c:v libx265 -preset ultrafast -x265-params log-level=none "${exact[@]}" "$corpus/videos/hevc.mkv"
ff "${src[@]}" -c:v libvpx -b:v 100k "${exact[@]}" "$corpus/videos/vp8.webm"
ff "${src[@]}" -c:v libvpx-vp9 -b:v 100k "${exact[@]}" "$corpus/videos/vp9.webm"
ff "${src[@]}" -c:v mpeg4 -q:v 10 "${exact[@]}" "$corpus/videos/mpeg4.avi"
ff "${src[@]}" -c:v mjpeg -q:v 10 "${exact[@]}" "$corpus/videos/mjpeg.avi"
ff "${src[@]}" -c:v mpeg2video -q:v 10 "${exact[@]}" "$corpus/videos/mpeg2.ts"
ff "${src[@]}" -c:v ffv1 -pix_fmt bgr0 "${exact[@]}" "$corpus/videos/ffv1-rgb.mkv"
ff "${src[@]}" -c:v qtrle "${exact[@]}" "$corpus/videos/qtrle-rgb.mov"
ff "${src[@]}" -c:v libtheora -q:v 3 "${exact[@]}" "$corpus/videos/theora.ogv"
ff -f lavfi -i "testsrc2=s=16x16:r=5:d=0.4" -pix_fmt yuv420p "${exact[@]}" "$corpus/videos/raw.y4m"

# ---- sounds (waveform, mux)
tone=(-f lavfi -i "sine=f=330:d=0.3:r=8000")
ff "${tone[@]}" -c:a pcm_s16le "${exact[@]}" "$corpus/sounds/mono.wav"
ff -f lavfi -i "sine=f=330:d=0.05:r=22050" -ac 2 -c:a pcm_s16le "${exact[@]}" "$corpus/sounds/stereo.wav"
ff -f lavfi -i "sine=f=330:d=0.02:r=48000" -ac 6 -c:a pcm_s16le "${exact[@]}" "$corpus/sounds/six-channels.wav"
ff -f lavfi -i "sine=f=330:d=0.3:r=4000" -c:a pcm_s16le "${exact[@]}" "$corpus/sounds/low-rate.wav"
ff -f lavfi -i "sine=f=330:d=0.1:r=8000" -c:a flac "${exact[@]}" "$corpus/sounds/tone.flac"
ff "${tone[@]}" -c:a libmp3lame -b:a 16k "${exact[@]}" "$corpus/sounds/tone.mp3"
ff "${tone[@]}" -c:a aac -b:a 16k "${exact[@]}" "$corpus/sounds/tone.m4a"
ff "${tone[@]}" -c:a aac -b:a 16k -f adts "${exact[@]}" "$corpus/sounds/tone.aac"
ff -f lavfi -i "sine=f=330:d=0.3:r=48000" -c:a libopus -b:a 16k "${exact[@]}" "$corpus/sounds/tone.opus"
ff "${tone[@]}" -c:a libvorbis -q:a 0 "${exact[@]}" "$corpus/sounds/tone.ogg"
ff "${tone[@]}" -c:a alac "${exact[@]}" "$corpus/sounds/tone-alac.m4a"
ff -f lavfi -i "sine=f=330:d=0.1:r=8000" -c:a pcm_f32le "${exact[@]}" "$corpus/sounds/float.wav"
cp "$corpus/videos/with-sound.mp4" "$corpus/sounds/movie-with-sound.mp4"

# ---- support desk replies
cat >"$corpus/replies/thread.json" <<'JSON'
{"messages":[{"id":"m1","sender":"user","body":"The export stops at 40%.","badge":null,"escalated":false,"createdAt":"2024-05-01T12:00:00Z"},
 {"id":"m2","sender":"support","body":"Which version?\nThanks \u00e9\ud83d\ude00","badge":"Team","escalated":true,"createdAt":"2024-05-01T13:30:00.123456+02:00","extra":{"a":[1]}}],"cursor":7}
JSON
printf '{"messages":[]}' >"$corpus/replies/empty.json"
printf '{"messages":[{"id":"a","sender":"user","body":""},{"id":"b","sender":"support","body":"x","createdAt":"2024-02-29t23:59:59-0530"},{"id":"c","sender":"support","body":"y","createdAt":"yesterday"},{"id":"d","sender":"user","body":"z","createdAt":42}]}' \
  >"$corpus/replies/dates.json"
printf '{"messages":[{"id":"a","sender":"user","body":"x","escalated":"yes"}]}' >"$corpus/replies/wrong-type.json"
printf '{"messages":[{"id":"a","body":"x"}]}' >"$corpus/replies/missing-sender.json"
printf '{"messages":{"id":"a"}}' >"$corpus/replies/not-a-list.json"
printf '[{"id":"a","sender":"user","body":"x"}]' >"$corpus/replies/array.json"
printf '{"messages":[{"id":"a","sender":"user","body":"x"' >"$corpus/replies/cut-short.json"

# ---- project manifests and recovery copies
cat >"$corpus/projects/project.json" <<'JSON'
{
  "formatVersion": "1.0",
  "title": "Launch.pelliwick",
  "duration": 19.1,
  "currentTime": 15.35,
  "sourceVideo": "media/clip.mp4",
  "sourceImage": "media/source.png",
  "cleanedAudio": "media/cleaned-1700000000.wav",
  "dubTracks": {"de": "media/dubs/dub-de.wav", "es": "media/dubs/dub-es.wav"},
  "events": [{"id":"3F2504E0-4F89-11D3-9A0C-0305E82C3301","t":0.5,"x":0.25,"y":0.4,"kind":"click","axRole":"AXButton","axTitle":"Save","axBounds":{"x":0.4,"y":0.45,"width":0.2,"height":0.1},"appName":"Notes","windowTitle":"Draft"}],
  "fillerCuts": [{"id":"3F2504E0-4F89-11D3-9A0C-0305E82C3302","startTime":1.0,"endTime":1.4,"token":"um","reason":"filler","enabled":true}],
  "dubLanguages": [{"id":"de","name":"German","nativeName":"Deutsch","engine":"espeak-ng","status":"Ready","sampleLine":"Jetzt exportieren."}],
  "sopSteps": [{"id":"3F2504E0-4F89-11D3-9A0C-0305E82C3303","stepNumber":1,"timestamp":0.5,"actionTitle":"Click Save","axRole":"AXButton","detail":"in Notes"}],
  "waveformPeaks": [0.0, 0.25, 0.5, 1.0],
  "zoomSettings": {"enabled":true,"maxZoom":2.2,"stiffness":170,"damping":26,"anticipationSeconds":0.3,"holdSeconds":1.2,"cursorMotionBlur":0.4,"windowPadding":0.06,"cornerRadius":12,"backdrop":"Indigo Silk","showCursorReticle":true,"splitPosition":0.5},
  "aspectPreset": "16:9",
  "export4K": false,
  "showCaptions": true,
  "autoCutFillers": true,
  "deepFilterEnabled": true,
  "activeLanguageID": "de",
  "proof": {"fps":60,"axTargetsCount":3,"fillerSecondsRemoved":1.5,"denoisedLUFS":-16.0,"snrGainDB":4.5,"parakeetRTFx":90.0,"dubLanguagesReady":1,"offlineBytesUploaded":0},
  "futureMember": {"kept": [1, 2, {"as": "read"}]}
}
JSON
sed -e 's|"media/clip.mp4"|"/home/ada/.local/share/Lumaquill/Pelliwick/capture-1700000000.mov"|' \
    -e 's|"futureMember"|"recovery": {"projectFolder": "/home/ada/Launch.pelliwick", "recordingInProgress": null}, "futureMember"|' \
  "$corpus/projects/project.json" >"$corpus/projects/recovery-copy.json"
printf '{"formatVersion":"2.0","title":"x"}' >"$corpus/projects/newer-major.json"
printf '{"formatVersion":"1.0","title":"x","duration":"long"}' >"$corpus/projects/wrong-type.json"
printf '{"formatVersion":"1.0","x":[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]}' \
  >"$corpus/projects/nested-too-deep.json"

du -sh "$corpus"/*
