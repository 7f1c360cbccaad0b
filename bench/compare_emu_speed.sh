#!/usr/bin/env bash
# The emulated core before and after a change, in one run on one machine: the
# default flight on both chip images (virtual seconds per host second), and the
# cycles of a locator pass and of a beacon packet, which a faster core must leave
# as they were. Each argument is a source tree with its host and stm32 builds
# (make bench builds them), e.g. a scratch worktree of the starting commit:
#   git worktree add ../base COMMIT && make -C ../base bench
#   bench/compare_emu_speed.sh ../base .
set -euo pipefail
[ $# -ge 1 ] || { echo "usage: $0 TREE..." >&2; exit 2; }
for tree in "$@"; do
  bench="$tree/build/host/bench"
  images="$tree/build/stm32"
  echo "== $tree ($(git -C "$tree" rev-parse --short HEAD))"
  "$bench/kit_speed" | sed -n '/chip images/,$p' | grep 'default flight'
  "$bench/locator_image_bench" "$images/rxunit/rxunit.elf" | grep -E 'per pass of the loop .*instructions|skipped'
  "$bench/beacon_image_bench" "$images/txunit/txunit.elf" | grep -E 'per packet|skipped'
done
