#!/usr/bin/env bash
# Builds and runs every test: a release build, then the same tests under
# AddressSanitizer and UndefinedBehaviorSanitizer, then the threaded tests under
# ThreadSanitizer. Set FW_QUICK=1 to run the release build only.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/setup.sh build
status=0
summary=()

run_ctest() {  # <build dir> <label> [ctest args...]
  local dir=$1 label=$2
  shift 2
  local log="$dir/ctest-summary.log"
  if ctest --test-dir "$dir" --output-on-failure -j "${FW_JOBS:-$(nproc)}" "$@" | tee "$log"; then :; else status=1; fi
  summary+=("$label: $(grep -E 'tests passed|No tests were found' "$log" | tail -n1)")
}

run_ctest build "release"

if [[ "${FW_QUICK:-0}" != 1 ]]; then
  bash scripts/setup.sh build-asan -DCMAKE_BUILD_TYPE=Debug -DFW_SANITIZE=address,undefined -DFW_BUILD_BENCH=OFF
  ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 run_ctest build-asan "address+undefined sanitizers"

  cmake -S . -B build-tsan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DFW_SANITIZE=thread -DFW_BUILD_BENCH=OFF >/dev/null
  cmake --build build-tsan -j "${FW_JOBS:-$(nproc)}" --target fw_thread_tests
  TSAN_OPTIONS=halt_on_error=1 run_ctest build-tsan "thread sanitizer" -L threads
fi

echo
for line in "${summary[@]}"; do echo "$line"; done
# The closing line is CTest's own summary, over every run above.
total=0 failed=0
for line in "${summary[@]}"; do
  if [[ $line =~ ([0-9]+)\ tests\ failed\ out\ of\ ([0-9]+) ]]; then
    failed=$((failed + BASH_REMATCH[1])) total=$((total + BASH_REMATCH[2]))
  fi
done
if ((total == 0)); then
  echo "No tests were found!!!"
  status=1
else
  echo "$(((total - failed) * 100 / total))% tests passed, $failed tests failed out of $total"
fi
exit $status
