# Short commands for people; CMake presets do the work.
JOBS ?= $(shell nproc)
FUZZ_SECONDS ?= 60
FUZZ_WORKERS ?= 1
SOAK_BEACON_DAYS ?= 4
SOAK_KIT_HOURS ?= 4
# Flashing: st-flash (stlink-tools) or openocd; CPUTAPID for clone chips whose debug
# port answers with another ID (0x2ba01477 for the common CKS32F103 and CS32F103).
FLASH_TOOL ?= st-flash
CPUTAPID ?=
WEB_FLAGS ?=

.PHONY: all demo demo-web test host sanitize host-clang test-cross stm32 bench field-bench fuzz soak format lint pictures flash-locator flash-beacon clean

all: host

# Each target installs what it needs first (tools/setup.sh names the groups).
SETUP = @tools/setup.sh
KIT = build/host/tools/kit/kit

# The kit simulator: the practice field in a terminal; without one, the default
# flight headless, with PNG frames of the locator's screen and a summary in build/demo.
# It needs only the host build's libraries: no test framework, no cross toolchain.
demo:
	$(SETUP) host
	cmake --preset host >/dev/null
	cmake --build --preset host -j $(JOBS) --target kit
	@if [ -t 0 ] && [ -t 1 ]; then $(KIT) demo; else $(KIT) demo --frames build/demo; fi

# The practice field in a web browser: open the address it prints (Ctrl-C stops it).
# WEB_FLAGS passes options, e.g. WEB_FLAGS="--host 0.0.0.0" to share it on the networks.
demo-web:
	$(SETUP) host web
	cmake --preset host >/dev/null
	cmake --build --preset host -j $(JOBS) --target kit
	$(KIT) serve $(WEB_FLAGS)

# Everything CI runs: the chip build, the host suite under the sanitizers, built
# with clang, then the plain host suite, whose ctest summary is the last line printed.
test: stm32 sanitize host-clang host

stm32:
	$(SETUP) build stm32
	cmake --preset stm32 >/dev/null
	cmake --build --preset stm32 -j $(JOBS)

# The host suites and benches run the chip images on the emulated core: stm32 first.
sanitize: stm32
	$(SETUP) host test web debug
	cmake --preset host-sanitize >/dev/null
	cmake --build --preset host-sanitize -j $(JOBS)
	ctest --preset host-sanitize -j $(JOBS)

# The host suite built with clang: the host core without its GCC-only accelerator.
host-clang: stm32
	$(SETUP) host test lint clang web debug
	cmake --preset host-clang >/dev/null
	cmake --build --preset host-clang -j $(JOBS)
	ctest --preset host-clang -j $(JOBS)

# The virtual chip, both firmwares and the board and kit tests built with Debian's
# AArch64 cross compiler and run under qemu-user (not part of `make test`).
test-cross: stm32
	$(SETUP) cross lint debug
	cmake --preset cross-aarch64 >/dev/null
	cmake --build --preset cross-aarch64 -j $(JOBS)
	ctest --preset cross-aarch64 -j $(JOBS)

host: stm32
	$(SETUP) host test lint web debug
	cmake --preset host >/dev/null
	cmake --build --preset host -j $(JOBS)
	ctest --preset host -j $(JOBS)

# Measured figures: host cost of the virtual chip, virtual time of firmware work, the
# chip images' instructions and cycles on the emulated core, and the web field's latency.
bench: stm32
	$(SETUP) host test plot web
	cmake --preset host >/dev/null
	cmake --build --preset host -j $(JOBS) --target bench

# The field bench alone: 1 to 32 beacons around one locator, its table and its plot
# (build/host/bench/field-of-beacons.png).
field-bench:
	$(SETUP) host plot
	cmake --preset host >/dev/null
	cmake --build --preset host -j $(JOBS) --target run_field_bench

# The fuzz targets with libFuzzer (clang), FUZZ_SECONDS each (default 60), all at once,
# FUZZ_WORKERS processes each (default 1); the grown corpus goes, minimised, into fuzz/corpus.
fuzz:
	$(SETUP) host clang
	cmake --preset fuzz >/dev/null
	cmake --build --preset fuzz -j $(JOBS)
	FUZZ_SECONDS=$(FUZZ_SECONDS) FUZZ_WORKERS=$(FUZZ_WORKERS) tools/fuzz.sh

# Long runs: the beacon for SOAK_BEACON_DAYS virtual days (default 4), then the kit for
# SOAK_KIT_HOURS (default 4) through a lift-off and a landing, each across the tick's
# wrap half-way, with timing, LED flashes and screens followed throughout.
soak:
	$(SETUP) host
	cmake --preset host >/dev/null
	cmake --build --preset host -j $(JOBS) --target soak
	build/host/tools/soak/soak --beacon-days $(SOAK_BEACON_DAYS) --kit-hours $(SOAK_KIT_HOURS)

format:
	$(SETUP) lint
	git ls-files '*.cpp' '*.h' | xargs clang-format -i

lint:
	$(SETUP) host test lint
	cmake --preset host >/dev/null
	tools/lint.sh all build/host

# The README's pictures (docs/locator-landed.png, docs/default-flight.png), drawn
# again by the default flight; the suite fails while they differ from it.
pictures:
	$(SETUP) host
	cmake --preset host >/dev/null
	cmake --build --preset host -j $(JOBS) --target pictures

# Writes an image to a board through an ST-Link on its debug header.
flash-locator: IMAGE = build/stm32/rxunit/rxunit
flash-beacon: IMAGE = build/stm32/txunit/txunit
flash-locator flash-beacon: stm32
	$(SETUP) flash
ifeq ($(FLASH_TOOL),openocd)
	openocd -f interface/stlink.cfg $(if $(CPUTAPID),-c "set CPUTAPID $(CPUTAPID)") -f target/stm32f1x.cfg \
	        -c "program $(IMAGE).elf verify reset exit"
else
	st-flash --reset write $(IMAGE).bin 0x08000000
endif

clean:
	rm -rf build
