#!/usr/bin/env bash
# Builds the fuzz preset (clang, libFuzzer, ASan + UBSan) and runs each fuzz target for a
# fixed time, starting from a copy of its seed corpus in a temporary directory, so the
# tree is never written. Prints one result line per target and exits non-zero if any
# target found a crash, a leak or undefined behaviour; the run's logs and the input that
# failed are then kept in the temporary directory it names.
#
#   FUZZ_SECONDS     time per target (default 30)
#   VORN_BUILD_LOCK  a file that the build step holds with flock(1), for machines where
#                    several builds must take turns
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD

./scripts/setup.sh

seconds=${FUZZ_SECONDS:-30}
targets=(fuzz_block_reader fuzz_image_end fuzz_bmp_to_png fuzz_png_screen fuzz_pack_decoder fuzz_input_checks fuzz_settings_restore
  fuzz_rpc_reply fuzz_vxi11_reply fuzz_hislip_reply fuzz_usbtmc_reply fuzz_dns_message)
# Longest input per target. The block reader's covers a reply over two of the client's
# 32 KiB reads; what it sets aside for a block stays bounded by the client's own limit.
# The DNS reader's is the largest mDNS message (RFC 6762 17).
declare -A max_len=(
  [fuzz_block_reader]=70000
  [fuzz_image_end]=4096
  [fuzz_bmp_to_png]=4096
  [fuzz_png_screen]=4096
  [fuzz_pack_decoder]=8192
  [fuzz_input_checks]=256
  [fuzz_settings_restore]=4096
  [fuzz_rpc_reply]=1024
  [fuzz_vxi11_reply]=6000
  [fuzz_hislip_reply]=6000
  [fuzz_usbtmc_reply]=4096
  [fuzz_dns_message]=9000
)

echo "== fuzz build"
cmake --preset fuzz >/dev/null
build=(cmake --build --preset fuzz -j "$(nproc)")
if [ -n "${VORN_BUILD_LOCK:-}" ]; then
  build=(flock "$VORN_BUILD_LOCK" "${build[@]}")
fi
"${build[@]}"

work=$(mktemp -d "${TMPDIR:-/tmp}/vorn-fuzz.XXXXXX")
status=0
cleanup() { [ "$status" -ne 0 ] || rm -rf "$work"; }
trap cleanup EXIT

export ASAN_OPTIONS="detect_leaks=1"
export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1"

echo "== fuzz runs ($seconds s per target)"
results=()
for t in "${targets[@]}"; do
  corpus="$work/corpus/$t"
  mkdir -p "$corpus" "$work/artifacts"
  cp fuzz/corpus/"$t"/* "$corpus"/
  args=(
    -max_total_time="$seconds" -detect_leaks=1 -timeout=10 -max_len="${max_len[$t]}"
    -artifact_prefix="$work/artifacts/$t-" -print_final_stats=1
  )
  if [ -f "fuzz/$t.dict" ]; then
    args+=(-dict="$root/fuzz/$t.dict")
  fi
  log="$work/$t.log"
  if build/fuzz/fuzz/"$t" "${args[@]}" "$corpus" >"$log" 2>&1; then
    runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log")
    cov=$(grep -o 'cov: [0-9]*' "$log" | tail -n 1)
    line=$(printf '%-22s ok      %s runs, %s, corpus %s files' "$t" "${runs:-?}" "${cov:-cov: ?}" \
      "$(find "$corpus" -type f | wc -l)")
  else
    status=1
    kind=$(grep -m 1 -o -E '(ERROR: (libFuzzer|[A-Za-z]+Sanitizer): |runtime error: ).*' "$log" | cut -c 1-90 || true)
    line=$(printf '%-22s FAILED  %s (log %s)' "$t" "${kind:-see log}" "$log")
    tail -n 60 "$log"
  fi
  echo "$line"
  results+=("$line")
done

echo "== fuzz results"
printf '%s\n' "${results[@]}"
if [ "$status" -ne 0 ]; then
  echo "Failing inputs: $work/artifacts"
fi
exit "$status"
