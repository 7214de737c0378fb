#!/usr/bin/env bash
# Builds Debian's own xdg-desktop-portal-wlr from its source package with one change, for the
# Wayland capture tests on machines without a DRM device:
#   build-portal.sh CACHE_DIR
# prints the path of the built program. The build is kept in CACHE_DIR and reused.
#
# Why the change: the packaged portal insists on a DMA-BUF format from wlr_screencopy before it
# starts a cast, and wlroots offers none without a GBM device, so every Start fails there. The
# change asks for that format only when the portal has a GBM device; casts over shared memory then
# work. Machines with a GPU (and GNOME's and KDE's portals) need no change.
set -euo pipefail
cache="$(mkdir -p "$1" && cd "$1" && pwd)"
# Test programs running side by side build it once: the others wait here.
exec 9>"$cache/.lock"
flock 9
program="$cache/build/src/xdg-desktop-portal-wlr"
[ -x "$program" ] || program="$cache/build/xdg-desktop-portal-wlr"
if [ -x "$program" ]; then
  echo "$program"
  exit 0
fi

log="$cache/build.log"
: >"$log"
work="$cache/apt"
mkdir -p "$work/lists/partial" "$work/archives/partial"
# A private deb-src list from the URIs and suites of the system's own Debian sources.
sources=/etc/apt/sources.list.d/debian.sources
uri="$(awk '/^URIs:/ {print $2; exit}' "$sources" 2>/dev/null || true)"
[ -n "$uri" ] || uri=http://deb.debian.org/debian
suite="$(. /etc/os-release && echo "${VERSION_CODENAME:-bookworm}")"
echo "deb-src $uri $suite main" >"$work/sources.list"
apt_options=(-o "Dir::Etc::SourceList=$work/sources.list" -o Dir::Etc::SourceParts=/dev/null
  -o "Dir::State::Lists=$work/lists" -o "Dir::Cache::Archives=$work/archives" -o APT::Sandbox::User=root)
apt-get "${apt_options[@]}" update >>"$log" 2>&1
rm -rf "$cache/source"
mkdir -p "$cache/source"
(cd "$cache/source" && apt-get "${apt_options[@]}" source --download-only xdg-desktop-portal-wlr >>"$log" 2>&1)
(cd "$cache/source" && dpkg-source -x ./*.dsc tree >>"$log" 2>&1)
tree="$cache/source/tree"

file="$tree/src/screencast/screencast.c"
if ! grep -q 'cast->ctx->state->screencast_version >= 3 && cast->ctx->gbm' "$file"; then
  sed -i 's/cast->ctx->state->screencast_version >= 3 \&\&/cast->ctx->state->screencast_version >= 3 \&\& cast->ctx->gbm \&\&/' "$file"
fi
grep -q 'cast->ctx->state->screencast_version >= 3 && cast->ctx->gbm' "$file" || {
  echo "the portal's source has changed: the DMA-BUF check was not found in $file" >&2
  exit 1
}

rm -rf "$cache/build"
meson setup "$cache/build" "$tree" -Dman-pages=disabled -Dsystemd=disabled >>"$log" 2>&1
ninja -C "$cache/build" -j2 >>"$log" 2>&1
program="$cache/build/xdg-desktop-portal-wlr"
[ -x "$program" ] || { echo "the portal did not build; see $log" >&2; exit 1; }
echo "$program"
