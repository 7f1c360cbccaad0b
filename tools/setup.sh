#!/usr/bin/env bash
# Installs the Debian packages a make target needs, and only those.
#   tools/setup.sh GROUP...   e.g. tools/setup.sh host stm32
# Each group is what one kind of work needs; the Makefile names the groups of
# each target. Idempotent: when everything is present it only asks dpkg and exits.
set -euo pipefail

declare -A groups=(
  # What every build runs: make, CMake and Ninja.
  [build]="make cmake ninja-build"
  # The host build of the kit simulator: the demo and the practice field.
  [host]="make cmake ninja-build g++ pkg-config libpng-dev libunicorn-dev libelf-dev
          libncurses-dev libcli11-dev libasound2-dev"
  # The host suite and its benches.
  [test]="googletest libgtest-dev libgmock-dev libbenchmark-dev python3 tmux"
  # The chip images: the cross toolchain, and python3 for the images' stack check.
  [stm32]="gcc-arm-none-eabi libnewlib-arm-none-eabi libstdc++-arm-none-eabi-newlib
           binutils-arm-none-eabi python3"
  # Static checks.
  [lint]="git clang-format clang-tidy cppcheck"
  # The host suite with clang, and the fuzz targets with libFuzzer.
  [clang]="clang libclang-rt-14-dev"
  # The web field (kit serve) and its tests in a headless browser.
  [web]="libcpp-httplib-dev nlohmann-json3-dev chromium chromium-driver python3-selenium"
  # Looking inside the boards: GDB against the kit's server, sigrok reading its waveforms.
  [debug]="gdb-multiarch sigrok-cli"
  # The AArch64 cross build and its tests under qemu-user (make test-cross): the
  # libraries come from Debian's multiarch, as :arm64 packages.
  [cross]="git make cmake ninja-build pkg-config python3 tmux g++-aarch64-linux-gnu qemu-user libcli11-dev
           libgtest-dev:arm64 libgmock-dev:arm64 libpng-dev:arm64 libunicorn-dev:arm64 libelf-dev:arm64
           libncurses-dev:arm64 libasound2-dev:arm64 libbenchmark-dev:arm64"
  # Writing the images to a board.
  [flash]="stlink-tools openocd"
  # The field bench's plot.
  [plot]="gnuplot-nox"
)

if [ $# -eq 0 ]; then
  echo "usage: tools/setup.sh GROUP... (groups: ${!groups[*]})" >&2
  exit 2
fi

missing=()
for group in "$@"; do
  [ -n "${groups[$group]+set}" ] || { echo "setup: no group '$group' (groups: ${!groups[*]})" >&2; exit 2; }
  for package in ${groups[$group]}; do
    if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed'; then
      missing+=("$package")
    fi
  done
done
[ ${#missing[@]} -eq 0 ] && exit 0

mapfile -t missing < <(printf '%s\n' "${missing[@]}" | sort -u)
echo "setup: installing ${missing[*]}"
sudo_cmd=()
[ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)
# Packages of another architecture need it known to dpkg before the lists are read.
for package in "${missing[@]}"; do
  architecture="${package##*:}"
  if [ "$architecture" != "$package" ] && ! dpkg --print-foreign-architectures | grep -qx "$architecture"; then
    "${sudo_cmd[@]}" dpkg --add-architecture "$architecture"
  fi
done
"${sudo_cmd[@]}" apt-get update -q
DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -q --no-install-recommends "${missing[@]}"
