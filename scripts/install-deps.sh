#!/usr/bin/env bash
# Installs every Debian package Lumaquill needs to build, run and test.
# Idempotent: runs apt-get update/install only when something is missing.
set -euo pipefail

PACKAGES=(
  # toolchain
  build-essential cmake ninja-build ccache pkg-config git python3
  # the one formatter of the tree (scripts/format.sh; its check runs with the tests)
  clang-format
  # fuzzing: clang with libFuzzer and the sanitizer runtimes, llvm tools (scripts/fuzz.sh)
  clang libclang-rt-14-dev llvm
  # Qt 6
  qt6-base-dev qt6-base-dev-tools libqt6opengl6-dev qt6-multimedia-dev
  qt6-svg-dev qt6-qpa-plugins libqt6multimedia6 qt6-l10n-tools
  # FFmpeg 5.1 with libx264
  libavformat-dev libavcodec-dev libavutil-dev libswscale-dev libswresample-dev
  libavfilter-dev libavdevice-dev libx264-dev ffmpeg
  # EGL + OpenGL ES with Mesa's drivers (llvmpipe, surfaceless)
  libegl-dev libgles-dev libegl-mesa0 libgl1-mesa-dri libgbm-dev mesa-utils
  # X11 capture and input
  libx11-dev libxi-dev libxrandr-dev libxext-dev libxcomposite-dev libxfixes-dev
  libxtst-dev libxcb1-dev
  # accessibility, audio
  libatspi2.0-dev libpulse-dev
  # capture and file-manager reveal tests: session bus, accessibility bus, a sound server with
  # virtual devices
  dbus dbus-x11 at-spi2-core pulseaudio pulseaudio-utils
  # local engine program: speech recognition, speech synthesis, loudness measurement
  libpocketsphinx-dev libsphinxbase-dev pocketsphinx-en-us libespeak-ng-dev espeak-ng-data
  libebur128-dev libspeexdsp-dev
  # data, ids
  nlohmann-json3-dev uuid-dev libicu-dev
  # support desk: HTTP server and its store; load generator for its benchmark
  libcpp-httplib-dev libsqlite3-dev wrk
  # tests and benchmarks
  libgtest-dev libgmock-dev googletest libbenchmark-dev
  # fonts, virtual display, input driving, browser for rendered-page checks
  fonts-inter fonts-noto-cjk fonts-dejavu-core fontconfig xvfb xauth xdotool x11-utils
  # for the capture tests: a small compositing manager (covered windows) and an XSETTINGS manager
  # (the desktop's double-click time)
  xcompmgr xsettingsd
  # Wayland capture: PipeWire client library, the portal and its D-Bus, and for its tests a
  # headless sway desktop with PipeWire, WirePlumber and the wlroots screen-cast portal (rebuilt
  # from Debian's source by the tests: meson and the portal's build dependencies), Qt on Wayland,
  # wayland-scanner for the test's virtual pointer
  libpipewire-0.3-dev libwayland-dev wayland-protocols libwayland-bin
  sway swaybg pipewire pipewire-bin wireplumber xdg-desktop-portal xdg-desktop-portal-wlr
  qt6-wayland grim dpkg-dev meson libinih-dev libdrm-dev libsystemd-dev
  chromium
  # images for tests (webp/tiff/gif decoding in Qt)
  qt6-image-formats-plugins
)

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
echo "Installing: ${missing[*]}" >&2
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -q >&2
$SUDO apt-get install -y -q --no-install-recommends "${missing[@]}" >&2
