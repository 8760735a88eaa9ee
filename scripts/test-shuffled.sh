#!/usr/bin/env bash
# Runs each test program of the default build once as a whole, its tests in a random order
# (ctest runs every test in a process of its own, which hides one test depending on
# another). The seed is printed; VORN_SHUFFLE_SEED=N repeats an order. Needs the default
# build. Exits non-zero when any program fails.
set -uo pipefail
cd "$(dirname "$0")/.."

seed=${VORN_SHUFFLE_SEED:-$((RANDOM % 99999 + 1))}
echo "== every test program in one process, shuffled with seed $seed"
export QT_QPA_PLATFORM=offscreen
status=0
while IFS= read -r program; do
  log=$(mktemp)
  if (cd "$(dirname "$program")" && timeout 600 "./$(basename "$program")" --gtest_shuffle \
        --gtest_random_seed="$seed" >"$log" 2>&1); then
    echo "ok: $program ($(grep -E '^\[  PASSED  \]' "$log"))"
  else
    echo "FAILED: $program (seed $seed)"
    grep -E '^\[  FAILED  \]|Failure$|^\S+:[0-9]+: Failure' "$log" | head -40
    status=1
  fi
  rm -f "$log"
done < <(find build/default/tests -name '*_tests' -type f -perm -u+x | sort)
exit "$status"
