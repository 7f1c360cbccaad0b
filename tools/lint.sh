#!/usr/bin/env bash
# Static checks over the project's sources.
#   tools/lint.sh format           clang-format finds nothing to change
#   tools/lint.sh cppcheck         cppcheck finds nothing
#   tools/lint.sh tidy BUILD_DIR   clang-tidy, with the compile commands of a host build
#   tools/lint.sh dummy-reads      no register read discarded by a cast to void
#   tools/lint.sh all BUILD_DIR    all four
set -euo pipefail
cd "$(dirname "$0")/.."
mode="${1:-all}"
build="${2:-build/host}"

mapfile -t sources < <(git ls-files '*.cpp')
mapfile -t everything < <(git ls-files '*.cpp' '*.h')
# Without git (or outside a checkout) the lists are empty and every check would pass.
[ ${#sources[@]} -gt 0 ] || { echo "lint: no sources listed: run it in a git checkout with git installed" >&2; exit 2; }

format() {
  clang-format --dry-run --Werror "${everything[@]}"
}

run_cppcheck() {
  cppcheck --quiet --error-exitcode=1 --enable=warning,performance,portability --inline-suppr \
    --std=c++20 --language=c++ --library=googletest \
    --suppress=missingIncludeSystem --suppress=unmatchedSuppression \
    -I platform/include -I platform/vchip/include -I platform/vchip/host_core/include -I shared "${sources[@]}"
}

tidy() {
  [ -f "$build/compile_commands.json" ] || { echo "lint: configure $build first (cmake --preset host)"; exit 2; }
  # The chip-only sources (start-up, core) are not in the host's compile commands.
  local compiled=()
  for source in "${sources[@]}"; do
    grep -q "\"file\": \"$PWD/$source\"" "$build/compile_commands.json" && compiled+=("$source")
  done
  # The plain build's link-time optimisation flags are GCC's; clang need not know them.
  printf '%s\n' "${compiled[@]}" |
    xargs -P "$(nproc)" -n 2 clang-tidy -p "$build" --quiet --extra-arg=-Wno-ignored-optimization-argument 2>/dev/null
}

# On the host a register word is a class, and a cast to void of it reads nothing: a
# read made for its effect must be platformDummyRead(reg). Rejects casts to void
# (static_cast<void>, (void), UNUSED) of a register field (a member named in
# capitals, as the manual names them) or of READ_REG/READ_BIT.
dummy_reads() {
  local field='[A-Za-z_][A-Za-z0-9_]*(\s*(->|\.)\s*[A-Za-z_][A-Za-z0-9_]*|\s*\[[^]]*\])*\s*(->|\.)\s*[A-Z][A-Z0-9_]*(\s*\[[^]]*\])?'
  local operand="(\(*\s*($field|(READ_REG|READ_BIT)\s*\(.*)\s*\)*)"
  local pattern="(static_cast<void>\s*\(|UNUSED\s*\()\s*$operand|\(void\)\s*$operand"
  # The pattern must catch these forms, or the check proves nothing.
  local sample
  for sample in 'static_cast<void>(spi->DR);' '(void)hspi->Instance->SR;' 'UNUSED(RCC->APB2ENR);' \
    'static_cast<void>(NVIC->IPR[3]);' 'static_cast<void>(READ_BIT(RCC->APB2ENR, 1U));' '(void) (tim.SR);'; do
    grep -qP "$pattern" <<<"$sample" || { echo "lint: dummy-reads misses: $sample"; exit 1; }
  done
  for sample in 'UNUSED(htim);' 'static_cast<void>(HAL_SPI_Transmit(&hspi, data, 1, 10));'; do
    if grep -qP "$pattern" <<<"$sample"; then
      echo "lint: dummy-reads rejects: $sample"
      exit 1
    fi
  done
  local found
  found="$(git ls-files 'platform/*' 'shared/*' 'rxunit/*' 'txunit/*' | grep -E '\.(cpp|h)$' |
    xargs grep -nP "$pattern" || true)"
  if [ -n "$found" ]; then
    printf '%s\n' "$found"
    echo "lint: a register read is discarded by a cast to void; use platformDummyRead(reg)"
    exit 1
  fi
}

case "$mode" in
  format) format ;;
  cppcheck) run_cppcheck ;;
  tidy) tidy ;;
  dummy-reads) dummy_reads ;;
  all) format && run_cppcheck && dummy_reads && tidy ;;
  *) echo "usage: tools/lint.sh format|cppcheck|tidy|dummy-reads|all [BUILD_DIR]"; exit 2 ;;
esac
echo "lint: $mode clean"
