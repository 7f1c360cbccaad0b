#!/usr/bin/env bash
# Runs every fuzz target of the fuzz build (preset `fuzz`) for FUZZ_SECONDS seconds
# (default 60), FUZZ_WORKERS processes each (default 1), all targets (or those named
# in FUZZ_TARGETS) at once under nice. Each starts from its committed corpus (fuzz/corpus/<target>) and grows a
# working copy in build/fuzz/runs/<target>. Prints per target the executions, the
# executions per second, the edges the grown corpus covers and, for digital_pass,
# the frames that went through the pass. An input that crashed a target or failed
# one of its checks is copied into the committed corpus as a new file (the plain
# suite's fuzz.<target>.corpus test then fails on it until it is fixed), and the
# script exits 1.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${FUZZ_SECONDS:-60}
workers=${FUZZ_WORKERS:-1}
build=build/fuzz
runs=$build/runs
read -r -a targets <<<"${FUZZ_TARGETS:-radio_receive digital_pass text_render menu_keys scenario_parser}"

for target in "${targets[@]}"; do
  rm -rf "$runs/$target/artifacts" "$runs/$target"/worker-*.log
  mkdir -p "$runs/$target/corpus" "$runs/$target/artifacts"
  cp -n fuzz/corpus/"$target"/* "$runs/$target/corpus/" 2>/dev/null || true
  for ((worker = 0; worker < workers; worker++)); do
    KIT_FUZZ_COUNT_FRAMES=1 nice "$build/fuzz/fuzz_$target" -max_total_time="$seconds" -print_final_stats=1 \
      -seed=$((worker + 1)) -artifact_prefix="$runs/$target/artifacts/" \
      "$runs/$target/corpus" >"$runs/$target/worker-$worker.log" 2>&1 &
  done
done
echo "fuzz: ${#targets[@]} targets, ${workers} worker(s) each, ${seconds} s"
wait || true

found=0
printf '%-14s %14s %10s %7s %12s %s\n' target executions exec/s edges frames crashes
for target in "${targets[@]}"; do
  logs=("$runs/$target"/worker-*.log)
  executions=$(cat "${logs[@]}" | awk '/stat::number_of_executed_units/ { s += $NF } END { print s + 0 }')
  rate=$(cat "${logs[@]}" | awk '/stat::average_exec_per_sec/ { s += $NF } END { print s + 0 }')
  frames=$(cat "${logs[@]}" | awk '/frames through the pass/ { s += $2 } END { print s + 0 }')
  # The edges of the grown corpus, all workers' finds together: one pass over it.
  edges=$(nice "$build/fuzz/fuzz_$target" -runs=0 "$runs/$target/corpus" 2>&1 |
    sed -n 's/.*INITED cov: \([0-9]*\).*/\1/p' | tail -1)
  crashes=0
  for artifact in "$runs/$target"/artifacts/*; do
    [ -e "$artifact" ] || continue
    name=found-$(basename "$artifact")
    cp "$artifact" "fuzz/corpus/$target/$name"
    echo "fuzz: $target: $(basename "$artifact") kept as fuzz/corpus/$target/$name" >&2
    crashes=$((crashes + 1))
    found=1
  done
  [ "$target" = digital_pass ] || frames=-
  printf '%-14s %14s %10s %7s %12s %s\n' "$target" "$executions" "$rate" "${edges:-?}" "$frames" "$crashes"
done
if [ "$found" -ne 0 ]; then
  echo "fuzz: inputs that failed are in fuzz/corpus; the logs are in $runs" >&2
  exit 1
fi
