# Short commands for people; CMake presets do the work.
JOBS ?= $(shell nproc)
FUZZ_SECONDS ?= 60
FUZZ_WORKERS ?= 1
SOAK_BEACON_DAYS ?= 4
SOAK_KIT_HOURS ?= 4


.PHONY: all demo test host sanitize stm32 bench fuzz soak format lint clean

all: host

# Each target installs what it needs first (tools/setup.sh names the groups).
SETUP = @tools/setup.sh

# The kit simulator: the practice field in a terminal; without one, the default
# flight headless, with PNG frames of the locator's screen and a summary in build/demo.
demo:
	$(SETUP) host
	cmake --preset host >/dev/null
	cmake --build --preset host -j $(JOBS) --target kit
	build/host/tools/kit/kit demo --frames build/demo

# Everything CI runs: the chip build, the host suite under the sanitizers, then the
# plain host suite, whose ctest summary is the last line printed.
test: stm32 sanitize host

stm32:
	$(SETUP) stm32 host
	cmake --preset stm32 >/dev/null
	cmake --build --preset stm32 -j $(JOBS)

# The host suites and benches run the chip images on the emulated core: stm32 first.
sanitize: stm32
	$(SETUP) host test lint
	cmake --preset host-sanitize >/dev/null
	cmake --build --preset host-sanitize -j $(JOBS)
	ctest --preset host-sanitize -j $(JOBS)

host: stm32
	$(SETUP) host test lint
	cmake --preset host >/dev/null
	cmake --build --preset host -j $(JOBS)
	ctest --preset host -j $(JOBS)

# Measured figures: host cost of the virtual chip, virtual time of firmware work, and
# the chip images' instructions and cycles on the emulated core.
bench: stm32
	$(SETUP) host test
	cmake --preset host >/dev/null
	cmake --build --preset host -j $(JOBS) --target bench

# The fuzz targets with libFuzzer (clang), FUZZ_SECONDS each (default 60), all at once,
# FUZZ_WORKERS processes each (default 1); the grown corpus goes, minimised, into fuzz/corpus.
fuzz:
	$(SETUP) host test clang
	cmake --preset fuzz >/dev/null
	cmake --build --preset fuzz -j $(JOBS)
	FUZZ_SECONDS=$(FUZZ_SECONDS) FUZZ_WORKERS=$(FUZZ_WORKERS) tools/fuzz.sh

# Long runs: the beacon for SOAK_BEACON_DAYS virtual days (default 4), then the kit for
# SOAK_KIT_HOURS (default 4) through a lift-off and a landing, each across the tick's
# wrap half-way, with timing, LED flashes and screens followed throughout.
soak:
	$(SETUP) host test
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

clean:
	rm -rf build
