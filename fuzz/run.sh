#!/usr/bin/env bash
# Runs every fuzz target for a bounded time from its seed corpus (the seeds stay as they are;
# what a run finds goes to a temporary corpus). A crash, a leak, a time-out or a violated
# property fails the target; libFuzzer keeps the input as crash-* in the work folder it names.
# With KEEP-DIR, the corpus each target grew stays in KEEP-DIR/<target> and a failing input in
# KEEP-DIR/<target>-findings (for bench/corpora.sh, or to turn a finding into a test).
# As many targets run side by side as the machine has cores (JOBS overrides it); each still gets
# its full time.
#   fuzz/run.sh BUILD-DIR SECONDS-PER-TARGET [KEEP-DIR]
set -uo pipefail
build=$(cd "$1" && pwd) || exit 1
seconds=$2
keep=
if [ $# -ge 3 ]; then
  mkdir -p "$3" && keep=$(cd "$3" && pwd) || exit 1
fi
cd "$(dirname "$0")"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
out=${keep:-$work}
jobs=${JOBS:-$(nproc)}

targets=(codec settings stylefile pagefile textmodel)

run_target() {
  local target=$1 findings="$out/$target-findings"
  rm -rf "${out:?}/$target" "$findings" && mkdir -p "$out/$target" "$findings"
  "$build/fuzz/fuzz_$target" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
    -malloc_limit_mb=1024 -max_len=65536 -print_final_stats=1 -artifact_prefix="$findings/" \
    "$out/$target" "corpus/$target" >"$work/$target.log" 2>&1
  echo $? >"$work/$target.rc"
}

# Start the targets in order, never more than $jobs at once.
running=0
for target in "${targets[@]}"; do
  echo "fuzz_$target: ${seconds} s from corpus/$target"
  run_target "$target" &
  running=$((running + 1))
  if [ "$running" -ge "$jobs" ]; then
    wait -n
    running=$((running - 1))
  fi
done
wait

passed=0
failed=0
for target in "${targets[@]}"; do
  if [ "$(cat "$work/$target.rc")" = 0 ]; then
    echo "fuzz_$target: $(grep -E '^stat::number_of_executed_units' "$work/$target.log")"
    passed=$((passed + 1))
  else
    echo "fuzz_$target FAILED:"
    tail -n 40 "$work/$target.log"
    for f in "$out/$target-findings"/*; do
      [ -e "$f" ] && echo "  input (hex): $(xxd -p "$f" | tr -d '\n' | head -c 2000)"
    done
    failed=$((failed + 1))
  fi
  [ -n "$keep" ] || rm -rf "${out:?}/$target-findings"
done
echo "$passed passed, $failed failed"
[ "$failed" -eq 0 ]
