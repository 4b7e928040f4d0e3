#!/usr/bin/env bash
# Builds everything with AddressSanitizer and UndefinedBehaviorSanitizer in
# build-sanitize/ and runs the whole test suite there. Extra arguments go to
# ctest (for example -R <name>). KOV_JOBS sets the build and test job count.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh
jobs=${KOV_JOBS:-$(nproc 2>/dev/null || echo 2)}
launcher=()
if command -v ccache >/dev/null 2>&1; then
  launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
fi
cmake -S . -B build-sanitize -G Ninja -DCMAKE_BUILD_TYPE=Release -DKOV_SANITIZE=ON "${launcher[@]}" >/dev/null
cmake --build build-sanitize -j "$jobs"
# Leaks are reported too; a finding fails the test that caused it.
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=0:strict_string_checks=1:detect_stack_use_after_return=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
ctest --test-dir build-sanitize --output-on-failure -j "$jobs" "$@"
