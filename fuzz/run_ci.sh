#!/bin/sh
# Builds the fuzz targets with clang and runs each for a bounded time (50 s
# by default, the first argument overrides), starting from the committed seed
# corpus copied to a temporary directory, so that nothing is written into the
# repository. Fails when any target reports a crash, a hang, a leak or a
# sanitizer finding; the failing input is kept in <build>/fuzz-artifacts/.
# The build directory is build-fuzz, or $KFORM_FUZZ_BUILD when set;
# $KFORM_FUZZ_CMAKE_ARGS adds options to its configuration.
set -eu

seconds=${1:-50}
case $seconds in
  ''|*[!0-9]*) echo "usage: $0 [seconds per target]" >&2; exit 2 ;;
esac
root=$(cd "$(dirname "$0")/.." && pwd)
build=${KFORM_FUZZ_BUILD:-$root/build-fuzz}
targets="fuzz_extra_points fuzz_ini fuzz_geoid fuzz_exports fuzz_sosi fuzz_fields fuzz_convert fuzz_names"

mkdir -p "$build"
CC=clang CXX=clang++ cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DKFORM_FUZZ=ON -DKFORM_BUILD_TESTS=OFF -DKFORM_BUILD_BENCH=OFF ${KFORM_FUZZ_CMAKE_ARGS:-} >"$build/configure.log"
# Only the targets: the shared libraries are not built with the fuzzer.
for t in $targets; do
  cmake --build "$build" -j2 --target "$t" >"$build/build-$t.log"
done

work=$(mktemp -d "${TMPDIR:-/tmp}/kform-fuzz-ci.XXXXXX")
trap 'rm -rf "$work"' EXIT INT TERM
failed=""
for t in $targets; do
  dir="$work/$t"
  mkdir -p "$dir/corpus" "$dir/artifacts" "$dir/tmp"
  cp "$root/fuzz/corpus/$t/"* "$dir/corpus/"
  # Absolute paths throughout: some targets change their working directory.
  if (cd "$dir" && TMPDIR="$dir/tmp" "$build/fuzz/$t" -max_total_time="$seconds" -timeout=10 \
        -rss_limit_mb=2048 -print_final_stats=1 -artifact_prefix="$dir/artifacts/" \
        "$dir/corpus" >"$dir/log" 2>&1); then
    runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$dir/log")
    echo "$t: ${runs:-?} executions in ${seconds} s, nothing found"
  else
    echo "$t: FAILED" >&2
    grep -v '^#\|^INFO\|NEW_FUNC' "$dir/log" | tail -n 60 >&2
    mkdir -p "$build/fuzz-artifacts"
    cp "$dir/artifacts/"* "$build/fuzz-artifacts/" 2>"$dir/copy.log" || true
    failed="$failed $t"
  fi
done
if [ -n "$failed" ]; then
  echo "fuzzing found faults in:$failed (inputs in $build/fuzz-artifacts)" >&2
  exit 1
fi
