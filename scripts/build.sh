#!/usr/bin/env bash
# Configures and builds one build tree.  Usage: build.sh <dir> [extra cmake args...] [-- targets...]
# Build output goes to <dir>/build.log and is shown only when the build fails.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
dir="$1"; shift
cmake_args=(); targets=()
while [ $# -gt 0 ]; do
  if [ "$1" = "--" ]; then shift; targets=("$@"); break; fi
  cmake_args+=("$1"); shift
done
mkdir -p "$dir"
# Let ccache reuse objects across checkouts in other folders (a fresh clone in CI).
export CCACHE_BASEDIR="$root" CCACHE_NOHASHDIR=true
log="$dir/build.log"
if ! { cmake -S "$root" -B "$dir" -G Ninja "${cmake_args[@]}" \
       && cmake --build "$dir" ${targets[@]:+--target "${targets[@]}"}; } >"$log" 2>&1; then
  cat "$log" >&2
  echo "Build failed in $dir (log: $log)" >&2
  exit 1
fi
