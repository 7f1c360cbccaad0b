#!/usr/bin/env bash
# Runs every fuzz target of the fuzz build (preset `fuzz`) for FUZZ_SECONDS seconds
# (default 60), FUZZ_WORKERS processes each (default 1), all targets (or those named
# in FUZZ_TARGETS) at once under nice. Each starts from its committed corpus
# (fuzz/corpus/<target>) and grows a working copy in build/fuzz/runs/<target>.
#
# Afterwards the grown corpus is minimised (libFuzzer's -merge=1) into the committed
# one, beside the hand-made seeds (seed-*, tools/fuzz-seeds.py), which stay whatever
# they cover: commit what it added. Prints per target the executions, the executions
# per second, the corpus's size and the edges it covers, those of the firmware
# (shared/, rxunit/, txunit/ and the HAL) apart from those of the device models
# (kit/) and of the virtual chip (platform/vchip/), and for digital_pass the frames
# checked. An input that crashed a target or failed one of its checks is copied into
# the committed corpus as found-<name> (the plain suite's fuzz.<target>.corpus test
# then fails on it until it is fixed), and the script exits 1.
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
wait

# The committed corpus: the seeds, and the grown corpus minimised beside them.
merge() {
  local target=$1 merged
  merged=$(mktemp -d)
  nice "$build/fuzz/fuzz_$target" -merge=1 "$merged" "fuzz/corpus/$target" "$runs/$target/corpus" \
    >"$runs/$target/merge.log" 2>&1 || true
  find "fuzz/corpus/$target" -type f ! -name 'seed-*' ! -name 'found-*' -delete
  declare -A seeds=()
  for seed in "fuzz/corpus/$target"/seed-*; do
    [ -e "$seed" ] && seeds[$(sha1sum "$seed" | cut -d' ' -f1)]=1
  done
  for input in "$merged"/*; do
    [ -e "$input" ] || continue
    [ -n "${seeds[$(basename "$input")]:-}" ] || cp "$input" "fuzz/corpus/$target/"
  done
  rm -rf "$merged"
}

# Edges covered and in all, by where the code lives: firmware, models, chip, the rest.
coverage() {
  nice "$build/fuzz/fuzz_$1" -runs=0 -print_coverage=1 "fuzz/corpus/$1" 2>&1 | awk '
    /^(UN)?COVERED_FUNC:/ {
      split($5, e, "/")
      path = $NF
      part = "rest"
      if (path ~ /\/(shared|rxunit|txunit)\// || path ~ /\/platform\/stm32f1\//) part = "firmware"
      else if (path ~ /\/kit\//) part = "models"
      else if (path ~ /\/platform\/(vchip|emu)\//) part = "chip"
      covered[part] += e[1]
      all[part] += e[2]
    }
    END {
      printf "%d/%d %d/%d %d/%d", covered["firmware"], all["firmware"], covered["models"], all["models"],
        covered["chip"], all["chip"]
    }'
}

found=0
printf '%-16s %11s %8s %7s %14s %14s %14s %s\n' target executions exec/s corpus firmware models chip frames
for target in "${targets[@]}"; do
  logs=("$runs/$target"/worker-*.log)
  executions=$(cat "${logs[@]}" | awk '/stat::number_of_executed_units/ { s += $NF } END { print s + 0 }')
  rate=$(cat "${logs[@]}" | awk '/stat::average_exec_per_sec/ { s += $NF } END { print s + 0 }')
  frames=$(cat "${logs[@]}" | awk '/frames checked/ { f += $2; x += $5 } END { print f + 0 "/" x + 0 }')
  for artifact in "$runs/$target"/artifacts/*; do
    [ -e "$artifact" ] || continue
    case "$(basename "$artifact")" in slow-unit-*) continue ;; esac  # slow, not wrong
    name=found-$(basename "$artifact")
    cp "$artifact" "fuzz/corpus/$target/$name"
    echo "fuzz: $target: $(basename "$artifact") kept as fuzz/corpus/$target/$name" >&2
    found=1
  done
  merge "$target"
  read -r firmware models chip <<<"$(coverage "$target")"
  size=$(find "fuzz/corpus/$target" -type f | wc -l)
  [ "$target" = digital_pass ] || frames=-
  printf '%-16s %11s %8s %7s %14s %14s %14s %s\n' "$target" "$executions" "$rate" "$size" "$firmware" "$models" \
    "$chip" "$frames"
done
echo "fuzz: edges covered of those instrumented, by where the code lives; frames: checked/checked exactly"
if [ "$found" -ne 0 ]; then
  echo "fuzz: inputs that failed are in fuzz/corpus; the logs are in $runs" >&2
  exit 1
fi
