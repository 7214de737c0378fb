#!/usr/bin/env bash
# The support desk under load: 50 concurrent clients posting, fetching, and both, for SECONDS each;
# prints requests per second, p50/p99 latency and the desk's peak memory. Needs wrk.
#   bench/support/run-desk-load.sh <build dir> [seconds]
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
build="$1"; seconds="${2:-10}"
desk="$build/tools/support-desk/lumaquill-support-desk"
command -v wrk >/dev/null || { echo "wrk is not installed" >&2; exit 1; }
work="$(mktemp -d)"
pid=""
cleanup() { [ -n "$pid" ] && kill "$pid" 2>/dev/null; wait 2>/dev/null; rm -rf "$work"; }
trap cleanup EXIT

"$desk" --listen 127.0.0.1:0 --db "$work/desk.sqlite" >"$work/out" 2>&1 &
pid=$!
for _ in $(seq 100); do grep -q "listening on" "$work/out" && break; sleep 0.05; done
url="$(sed -n 's/^listening on //p' "$work/out")"
echo "desk at $url, 50 connections, ${seconds}s per run"
for mode in post fetch mixed; do
  MODE="$mode" wrk -t2 -c50 -d"${seconds}s" -s "$here/desk.lua" "$url" | tail -1
done
echo "messages stored: $(stat -c %s "$work/desk.sqlite") bytes of database"
grep -E "VmHWM|VmRSS" "/proc/$pid/status"
