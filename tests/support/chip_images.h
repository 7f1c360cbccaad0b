// The chip images of the stm32 build (KIT_CHIP_BUILD_DIR), loaded once per test
// program, and the kinds of firmware a board can run.
#pragma once

#include <cstdint>
#include <string>

#include "emu/elf_image.h"
#include "emu/emulated_chip.h"

namespace test {

// What runs on a board's chip: the firmware built for the host, or the chip image
// on the emulated core.
enum class Build { HostBuild, ChipImage };

inline const char* buildName(Build build) { return build == Build::HostBuild ? "HostBuild" : "ChipImage"; }

// Each throws std::runtime_error naming the missing file and how to build it.
const vchip::emu::ElfImage& beaconImage();
const vchip::emu::ElfImage& locatorImage();

// Faults planted in a chip image only, as a faulty start-up file or linker script
// would leave them; the host build never runs that code.
// The vector table one entry short before `exception`: it lands in the handler of
// the entry before.
void shiftVector(vchip::emu::ElfImage& image, int exception);
// The start-up code's copy of .data stopping one word early.
void shortenDataCopy(vchip::emu::ElfImage& image);

// The deepest the image's stack has been since power-on: from its top (_estack)
// to the lowest stack pointer the core saw or the lowest word written above the
// static data, whichever is lower.
std::uint32_t stackDepthOf(const vchip::emu::EmulatedChip& chip);
// The worst depth that the build's stack check worked out for each image, from
// the figures of its linked code (NAME.elf.stack beside the image).
std::uint32_t beaconStackBound();
std::uint32_t locatorStackBound();

// What a debugger at main finds in RAM: the start-up code's copy of .data and its
// zeroed .bss, each word against the image. Empty when all is so.
std::string startUpFaults(vchip::emu::EmulatedChip& image);

// The clocks a board's set-up programs, and where its millisecond tick comes from.
struct ClockPlan {
  std::uint32_t sysclkHz;
  std::uint32_t flashWaitStates;
  vchip::Nanos (*tickPeriod)(vchip::Mcu&);  // the tick's period as the chip's timer model has it
};

// The start-up and clock set-up of a freshly powered image, its clocks and tick
// looked at every 5 us (the set-up is inlined into main: no function to stop at),
// then a second's run: the internal oscillator with a 9 ms tick before the switch
// (the tick set up for 72 MHz, counting at 8), the planned clocks with a 1 ms tick
// after it, and the image's own tick count advancing 1000 in the second. Empty
// when all is so, else what is not, with the chip's diagnostics.
std::string clockSetUpFaults(vchip::emu::EmulatedChip& image, const ClockPlan& plan);

}  // namespace test
