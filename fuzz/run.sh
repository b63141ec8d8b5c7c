#!/usr/bin/env bash
# Runs every fuzz target for a bounded time from its seed corpus (the seeds stay as they are;
# what a run finds goes to a temporary corpus). A crash, a leak, a time-out or a violated
# property fails the target; libFuzzer keeps the input as crash-* in the work folder it names.
#   fuzz/run.sh BUILD-DIR SECONDS-PER-TARGET
set -uo pipefail
build=$(cd "$1" && pwd) || exit 1
seconds=$2
cd "$(dirname "$0")"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
passed=0
failed=0
for target in codec settings stylefile pagefile textmodel; do
  mkdir -p "$work/$target"
  echo "fuzz_$target: ${seconds} s from corpus/$target"
  if "$build/fuzz/fuzz_$target" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
    -malloc_limit_mb=1024 -max_len=65536 -print_final_stats=1 -artifact_prefix="$work/" \
    "$work/$target" "corpus/$target" >"$work/$target.log" 2>&1; then
    grep -E '^stat::number_of_executed_units' "$work/$target.log" | sed "s/^/  /"
    passed=$((passed + 1))
  else
    tail -n 40 "$work/$target.log"
    ls "$work"/crash-* "$work"/leak-* "$work"/timeout-* "$work"/oom-* 2>/dev/null |
      while read -r f; do echo "  input (hex): $(xxd -p "$f" | tr -d '\n' | head -c 2000)"; done
    failed=$((failed + 1))
  fi
done
echo "$passed passed, $failed failed"
[ "$failed" -eq 0 ]
