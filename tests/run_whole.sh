#!/usr/bin/env bash
# Runs every test program of a build whole, in one process: in its own
# order, then shuffled with each seed given.  CTest runs each test in a
# process of its own, which hides state that one test leaves for the next;
# here every test must pass after any other.  The programs run side by side
# (at most JOBS at once), the runs of one program one after another, so that
# two copies of a program never share its files.
# Usage: run_whole.sh BUILD_DIR JOBS SEED...
set -uo pipefail
build=$1 jobs=$2
shift 2
seeds=("$@")
tests="$build/tests"
logs="$tests/whole"
rm -rf "$logs"
mkdir -p "$logs"

# One program's runs: a line "passed|failed ORDER" each in NAME.runs, the
# output of a failed run in NAME.ORDER.log, the seconds taken in NAME.time.
runProgram() {
  local name=$1 start=$SECONDS order
  for order in whole "${seeds[@]}"; do
    local args=(--gtest_brief=1)
    [ "$order" = whole ] || args+=(--gtest_shuffle "--gtest_random_seed=$order")
    if (cd "$tests" && "./$name" "${args[@]}") >"$logs/$name.$order.log" 2>&1; then
      echo "passed $order" >>"$logs/$name.runs"
      rm -f "$logs/$name.$order.log"
    else
      echo "failed $order" >>"$logs/$name.runs"
    fi
  done
  echo $((SECONDS - start)) >"$logs/$name.time"
}

programs=()
for path in "$tests"/test_*; do
  [ -f "$path" ] && [ -x "$path" ] && programs+=("$(basename "$path")")
done
if [ ${#programs[@]} -eq 0 ]; then
  echo "no test program in $tests" >&2
  exit 1
fi
echo "Running ${#programs[@]} test programs whole: in their own order, then shuffled with seeds ${seeds[*]}"
for name in "${programs[@]}"; do
  while [ "$(jobs -rp | wc -l)" -ge "$jobs" ]; do wait -n; done
  runProgram "$name" &
done
wait

passed=0 failed=0
for name in "${programs[@]}"; do
  p=$(grep -c '^passed' "$logs/$name.runs")
  f=$(grep -c '^failed' "$logs/$name.runs")
  passed=$((passed + p))
  failed=$((failed + f))
  printf '%-18s %d of %d runs passed in %3d s\n' "$name" "$p" $((p + f)) "$(cat "$logs/$name.time")"
  for order in $(sed -n 's/^failed //p' "$logs/$name.runs"); do
    echo "--- $name failed $([ "$order" = whole ] && echo "in its own order" || echo "shuffled with seed $order"):"
    cat "$logs/$name.$order.log"
  done
done
echo "whole runs: $passed passed, $failed failed"
[ "$failed" -eq 0 ]
