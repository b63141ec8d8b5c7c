#!/usr/bin/env bash
# Runs every fuzz target for a bounded time from its seed corpus (the seeds stay as they are;
# what a run finds goes to a temporary corpus). A crash, a leak, a time-out or a violated
# property fails the target; libFuzzer keeps the input as crash-* in the work folder it names.
# With KEEP-DIR, the corpus each target grew stays in KEEP-DIR/<target> and a failing input in
# KEEP-DIR (for bench/corpora.sh, or to turn a finding into a test).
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
passed=0
failed=0
for target in codec settings stylefile pagefile textmodel journal; do
  rm -rf "${out:?}/$target" && mkdir -p "$out/$target"
  echo "fuzz_$target: ${seconds} s from corpus/$target"
  if "$build/fuzz/fuzz_$target" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
    -malloc_limit_mb=1024 -max_len=65536 -print_final_stats=1 -artifact_prefix="$out/" \
    "$out/$target" "corpus/$target" >"$work/$target.log" 2>&1; then
    grep -E '^stat::number_of_executed_units' "$work/$target.log" | sed "s/^/  /"
    passed=$((passed + 1))
  else
    tail -n 40 "$work/$target.log"
    ls "$out"/crash-* "$out"/leak-* "$out"/timeout-* "$out"/oom-* 2>/dev/null |
      while read -r f; do echo "  input (hex): $(xxd -p "$f" | tr -d '\n' | head -c 2000)"; done
    failed=$((failed + 1))
  fi
done
echo "$passed passed, $failed failed"
[ "$failed" -eq 0 ]
