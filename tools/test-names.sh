#!/usr/bin/env bash
# The suite's test names are the same in two builds, and carry no parameter dumps
# (byte dumps hold addresses), so `ctest -R` and test history work across builds.
#   tools/test-names.sh BUILD_DIR OTHER_BUILD_DIR
# Tests that only the plain build runs (lint.*, suite.*) are left out.
# Exits 77 (skipped) when the other build has not been configured.
set -euo pipefail
build="$1"
other="$2"
[ -f "$other/CTestTestfile.cmake" ] || { echo "test-names: no build in $other to compare with"; exit 77; }

names() {
  ctest --test-dir "$1" -N | sed -n 's/^ *Test *#[0-9]*: //p' | grep -Ev '^(lint|suite)\.' | sort
}

mine="$(names "$build")"
theirs="$(names "$other")"
if grep -E 'GetParam|byte object' <<<"$mine"; then
  echo "test-names: parameter values in test names"
  exit 1
fi
if ! diff <(printf '%s\n' "$mine") <(printf '%s\n' "$theirs"); then
  echo "test-names: $build and $other list different tests"
  exit 1
fi
echo "test-names: $(wc -l <<<"$mine") names alike in both builds"
