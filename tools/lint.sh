#!/usr/bin/env bash
# Static checks over the project's sources.
#   tools/lint.sh format           clang-format finds nothing to change
#   tools/lint.sh cppcheck         cppcheck finds nothing
#   tools/lint.sh tidy BUILD_DIR   clang-tidy, with the compile commands of a host build
#   tools/lint.sh all BUILD_DIR    all three
set -euo pipefail
cd "$(dirname "$0")/.."
mode="${1:-all}"
build="${2:-build/host}"

mapfile -t sources < <(git ls-files '*.cpp')
mapfile -t everything < <(git ls-files '*.cpp' '*.h')

format() {
  clang-format --dry-run --Werror "${everything[@]}"
}

run_cppcheck() {
  cppcheck --quiet --error-exitcode=1 --enable=warning,performance,portability --inline-suppr \
    --std=c++20 --language=c++ --library=googletest \
    --suppress=missingIncludeSystem --suppress=unmatchedSuppression \
    -I platform/include -I platform/sim/include -I shared "${sources[@]}"
}

tidy() {
  [ -f "$build/compile_commands.json" ] || { echo "lint: configure $build first (cmake --preset host)"; exit 2; }
  # The chip-only sources (start-up, core) are not in the host's compile commands.
  local compiled=()
  for source in "${sources[@]}"; do
    grep -q "\"file\": \"$PWD/$source\"" "$build/compile_commands.json" && compiled+=("$source")
  done
  printf '%s\n' "${compiled[@]}" | xargs -P "$(nproc)" -n 2 clang-tidy -p "$build" --quiet 2>/dev/null
}

case "$mode" in
  format) format ;;
  cppcheck) run_cppcheck ;;
  tidy) tidy ;;
  all) format && run_cppcheck && tidy ;;
  *) echo "usage: tools/lint.sh format|cppcheck|tidy|all [BUILD_DIR]"; exit 2 ;;
esac
echo "lint: $mode clean"
