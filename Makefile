# Short commands for people; CMake presets do the work.
JOBS ?= $(shell nproc)
FUZZ_SECONDS ?= 60
FUZZ_WORKERS ?= 1
SOAK_BEACON_DAYS ?= 50
SOAK_KIT_HOURS ?= 24

.PHONY: all setup demo test host sanitize stm32 bench fuzz soak format lint clean

all: host

setup:
	@tools/setup.sh

# The kit simulator: the practice field in a terminal; without one, the default
# flight headless, with PNG frames of the locator's screen and a summary in build/demo.
demo: setup
	cmake --preset host >/dev/null
	cmake --build --preset host -j $(JOBS) --target kit
	build/host/tools/kit/kit demo --frames build/demo

# Everything CI runs: the chip build, the host suite under the sanitizers, then the
# plain host suite, whose ctest summary is the last line printed.
test: setup stm32 sanitize host

stm32: setup
	cmake --preset stm32 >/dev/null
	cmake --build --preset stm32 -j $(JOBS)

# The host suites and benches run the chip images on the emulated core: stm32 first.
sanitize: setup stm32
	cmake --preset host-sanitize >/dev/null
	cmake --build --preset host-sanitize -j $(JOBS)
	ctest --preset host-sanitize -j $(JOBS)

host: setup stm32
	cmake --preset host >/dev/null
	cmake --build --preset host -j $(JOBS)
	ctest --preset host -j $(JOBS)

# Measured figures: host cost of the virtual chip, virtual time of firmware work, and
# the chip images' instructions and cycles on the emulated core.
bench: setup stm32
	cmake --preset host >/dev/null
	cmake --build --preset host -j $(JOBS) --target bench

# The fuzz targets with libFuzzer (clang), FUZZ_SECONDS each (default 60), all at once.
fuzz: setup
	cmake --preset fuzz >/dev/null
	cmake --build --preset fuzz -j $(JOBS)
	FUZZ_SECONDS=$(FUZZ_SECONDS) FUZZ_WORKERS=$(FUZZ_WORKERS) tools/fuzz.sh

# Long runs: the beacon for SOAK_BEACON_DAYS virtual days (default 50, across the
# tick's wrap), then the kit for SOAK_KIT_HOURS (default 24), timing followed throughout.
soak: setup
	cmake --preset host >/dev/null
	cmake --build --preset host -j $(JOBS) --target soak
	build/host/tools/soak/soak --beacon-days $(SOAK_BEACON_DAYS) --kit-hours $(SOAK_KIT_HOURS)

format:
	git ls-files '*.cpp' '*.h' | xargs clang-format -i

lint: setup
	cmake --preset host >/dev/null
	tools/lint.sh all build/host

clean:
	rm -rf build
