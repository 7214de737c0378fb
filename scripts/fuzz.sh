#!/usr/bin/env bash
# Builds the fuzz targets with clang's libFuzzer, AddressSanitizer and UndefinedBehaviorSanitizer
# in their own tree (build-fuzz, or $LUMAQUILL_FUZZ_BUILD) and runs them.
#   fuzz.sh                 every target, 60 seconds each
#   fuzz.sh TARGET [SECS]   one target (or "all") for SECS seconds each
#   fuzz.sh --build         build only
#   fuzz.sh --no-build ...  run what is built
# Each run starts from the committed seeds (fuzz/corpus/<kind>) and the kept crash inputs
# (fuzz/regressions/TARGET), keeps what it learns in <tree>/corpus/TARGET, writes inputs that
# crash, leak or hang to <tree>/artifacts/TARGET/ and its log to <tree>/logs/TARGET.log. Exits 1
# when any target found something. Runs at the lowest priority (nice 19). LUMAQUILL_FUZZ_FLAGS adds
# libFuzzer flags (e.g. "-malloc_limit_mb=256" to stop at the first allocation above 256 MB).
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
tree="${LUMAQUILL_FUZZ_BUILD:-$root/build-fuzz}"

# The targets, their seed corpora and dictionaries: one line each in fuzz/targets.txt.
declare -A seeds=() dictionary=()
all=()
while read -r name _source _library seed dict; do
  case "$name" in ''|'#'*) continue ;; esac
  all+=("$name"); seeds[$name]=$seed; dictionary[$name]=$dict
done <"$root/fuzz/targets.txt"

build_only=0 build=1
if [ "${1:-}" = "--build" ]; then build_only=1; shift; fi
if [ "${1:-}" = "--no-build" ]; then build=0; shift; fi
which="${1:-all}"
seconds="${2:-60}"
if [ "$which" = "all" ]; then
  targets=("${all[@]}")
elif [ -n "${seeds[$which]:-}" ]; then
  targets=("$which")
else
  echo "unknown target: $which (one of: ${all[*]})" >&2
  exit 2
fi

if [ "$build" = 1 ]; then
  bash "$root/scripts/install-deps.sh"
  executables=()
  for t in "${targets[@]}"; do executables+=("fuzz_$t"); done
  CMAKE_BUILD_PARALLEL_LEVEL="${CMAKE_BUILD_PARALLEL_LEVEL:-2}" nice -n 19 bash "$root/scripts/build.sh" "$tree" \
    -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DLUMAQUILL_FUZZ=ON -DLUMAQUILL_BUILD_TESTS=OFF -DLUMAQUILL_BUILD_BENCH=OFF -- "${executables[@]}"
fi
[ "$build_only" = 1 ] && exit 0

found=0
for t in "${targets[@]}"; do
  mkdir -p "$tree/corpus/$t" "$tree/artifacts/$t" "$tree/logs" "$root/fuzz/regressions/$t"
  before=$(find "$tree/artifacts/$t" -type f | wc -l)
  echo "== $t: $seconds s"
  # Standard error of the target may be silenced while an image library runs; the sanitizers'
  # reports go to a file as well.
  ASAN_OPTIONS="detect_leaks=1:abort_on_error=1:log_path=$tree/logs/$t.sanitizer" \
  UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1:log_path=$tree/logs/$t.sanitizer" \
  LSAN_OPTIONS="suppressions=$root/tests/lsan.supp" QT_QPA_PLATFORM=offscreen \
    nice -n 19 "$tree/fuzz/fuzz_$t" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -max_len=65536 \
      -dict="$root/fuzz/dict/${dictionary[$t]}.dict" -artifact_prefix="$tree/artifacts/$t/" -print_final_stats=1 \
      ${LUMAQUILL_FUZZ_FLAGS:-} \
      "$tree/corpus/$t" "$root/fuzz/corpus/${seeds[$t]}" "$root/fuzz/regressions/$t" \
      >"$tree/logs/$t.log" 2>&1 || true
  grep -E "^#[0-9]+ +(DONE|INIT|pulse)|stat::number_of_executed_units|cov:" "$tree/logs/$t.log" | tail -n 3 || true
  after=$(find "$tree/artifacts/$t" -type f | wc -l)
  if [ "$after" -gt "$before" ]; then
    found=1
    echo "   found $((after - before)) input(s) in $tree/artifacts/$t (log: $tree/logs/$t.log)"
  fi
done
exit "$found"
