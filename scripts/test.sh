#!/usr/bin/env bash
# Installs what is missing, builds everything (plain and with ASan+UBSan) and runs every test in both.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
bash "$root/scripts/install-deps.sh"
jobs="$(nproc)"

# Every phase prints the time it starts, so a slow phase shows in the log.
phase() { echo "== $* ($(date -u +%H:%M:%S))"; }

phase "format"
bash "$root/scripts/format.sh" --check

# Both trees build in unity batches (each target's sources compiled a few at a time: the shared
# Qt, FFmpeg and GoogleTest headers parsed once per batch, close to half the compile time) and with
# line tables only (-g1: enough for the sanitizers' reports and a debugger's backtrace, and a fifth
# quicker than full debug information). A source whose file-local names meet another's in a batch
# is kept out with SKIP_UNITY_BUILD_INCLUSION beside its target.
phase "build (RelWithDebInfo)"
bash "$root/scripts/build.sh" "$root/build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_UNITY_BUILD=ON \
  -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O2 -g1 -DNDEBUG" -DCMAKE_C_FLAGS_RELWITHDEBINFO="-O2 -g1 -DNDEBUG"
phase "build (AddressSanitizer + UndefinedBehaviorSanitizer)"
bash "$root/scripts/build.sh" "$root/build-asan" -DCMAKE_BUILD_TYPE=Debug -DLUMAQUILL_SANITIZE=ON -DCMAKE_UNITY_BUILD=ON \
  -DLUMAQUILL_BUILD_BENCH=OFF -DCMAKE_CXX_FLAGS_DEBUG="-g1" -DCMAKE_C_FLAGS_DEBUG="-g1"

export QT_QPA_PLATFORM=offscreen
phase "tests"
ctest --test-dir "$root/build" --output-on-failure --timeout 600 -j "$jobs"
phase "tests under sanitizers"
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  LSAN_OPTIONS=suppressions="$root/tests/lsan.supp":print_suppressions=0 \
  ctest --test-dir "$root/build-asan" --output-on-failure --timeout 900 -j "$jobs"
phase "done"
