// Runs the digital-screen workload's chip image on the emulated core at 72 MHz with
// two flash wait states and prints what one screen costs there: instructions,
// cycles and time, with the host's speed at emulating it. The workload touches no
// peripheral, so the bus it runs on answers every access with a bus error.
#include <chrono>
#include <exception>
#include <iomanip>
#include <iostream>
#include <span>
#include <string>

#include "emu/core.h"
#include "emu/elf_image.h"

namespace {

using vchip::Nanos;

// The stub bus for a core that runs only from its own image. Both data paths refuse, no event is
// ever due and no exception is ever pending, so nothing but the workload's own instructions shapes
// the figures.
class NoPeripherals final : public vchip::emu::Bus {
 public:
  std::optional<std::uint32_t> read(std::uint32_t /*address*/, unsigned /*bytes*/, Nanos /*now*/) override {
    return std::nullopt;
  }
  bool write(std::uint32_t /*address*/, unsigned /*bytes*/, std::uint32_t /*value*/, Nanos /*now*/) override {
    return false;
  }
  [[nodiscard]] std::uint32_t accessCycles(std::uint32_t /*address*/) const override { return 0; }
  // The core's frequency in hertz and the flash wait states. The heading that run prints states
  // both again as plain text, so a change here needs one there too.
  [[nodiscard]] vchip::emu::CoreClock clock() override { return {72'000'000, 2}; }
  void advanceTo(Nanos /*now*/) override {}
  [[nodiscard]] std::optional<Nanos> nextEvent() const override { return std::nullopt; }
  [[nodiscard]] int exceptionToTake() const override { return 0; }
  void exceptionEntered(int /*exception*/) override {}
  void exceptionReturned(int /*exception*/) override {}
  [[nodiscard]] std::uint32_t vectorTableOffset() const override { return 0; }
  [[nodiscard]] bool alignsStackFrames() const override { return false; }
};

// Runs on to the code at `address`, giving up ten virtual seconds after the moment of the call, so
// each stop has its own limit. On failure it prints why the core stopped, and run ends with status
// 1.
bool reach(vchip::emu::Core& core, std::uint32_t address) {
  if (core.runTo(address, core.now() + vchip::seconds(10))) {
    return true;
  }
  std::cerr << "screen bench: no screen finished: " << core.haltReason() << "\n";
  return false;
}

int run(const std::string& path, int screens) {
  const vchip::emu::ElfImage image = vchip::emu::ElfImage::load(path);
  NoPeripherals bus;
  vchip::emu::Core core(bus, image);
  const std::uint32_t drawn = image.address("benchScreenDrawn");
  // The harness passes the checksum as this function's only argument, and the ARM calling
  // convention puts that in r0. It must be read at this stop, before the core runs on and reuses
  // the register.
  if (!reach(core, image.address("benchScreenChecked"))) {
    return 1;
  }
  const std::uint32_t checksum = core.reg(0);
  if (!reach(core, drawn)) {  // the first screen of the loop is not counted
    return 1;
  }
  // All three starting points are taken while the core stands at the marker. Each counted screen
  // is thus one whole pass of the harness loop, from marker to marker.
  const vchip::emu::CoreStats before = core.stats();
  const Nanos virtualStart = core.now();
  const auto hostStart = std::chrono::steady_clock::now();
  for (int i = 0; i < screens; ++i) {
    if (!reach(core, drawn)) {
      return 1;
    }
  }
  // The host clock is read before anything else, so that only the loop above is timed.
  const double hostSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - hostStart).count();
  const vchip::emu::CoreStats after = core.stats();
  const auto instructions = static_cast<double>(after.instructions - before.instructions);
  const auto cycles = static_cast<double>(after.cycles - before.cycles);
  // Virtual time is in nanoseconds. At 72 MHz, 720,000 cycles take 10 ms, which lets the printed
  // cycles and time be checked against each other.
  const double virtualSeconds = static_cast<double>(core.now() - virtualStart) / 1e9;
  // Each precision stays in force until the next one, so the order of these lines matters: no
  // decimals for instructions and cycles, then two for the ratio.
  std::cout << "emulated core: digital screen from " << path << " at 72 MHz, 2 flash wait states, " << screens
            << " screens\n"
            << std::fixed << std::setprecision(0)                                          //
            << "  frame checksum          0x" << std::hex << checksum << std::dec << "\n"  //
            << "  instructions per screen " << instructions / screens << "\n"
            << "  cycles per screen       " << cycles / screens << std::setprecision(2) << " (" << cycles / instructions
            << " per instruction)\n"
            << std::setprecision(3) << "  time per screen         " << virtualSeconds * 1e3 / screens << " ms\n"
            << std::setprecision(1) << "  emulated instructions   " << instructions / hostSeconds / 1e6
            << " million per host second\n"
            << std::setprecision(2) << "  virtual time            " << virtualSeconds / hostSeconds
            << " s per host second\n";
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const std::span<char*> args(argv, static_cast<std::size_t>(argc));
  if (args.size() < 2) {
    std::cerr << "usage: emu_screen_bench IMAGE [SCREENS]\n";
    return 2;
  }
  try {
    // The count is converted inside the try block, so a word that is no number ends with a message
    // and status 1 instead of an uncaught exception.
    return run(args[1], args.size() > 2 ? std::stoi(args[2]) : 500);
  } catch (const std::exception& e) {
    std::cerr << "screen bench: " << e.what() << "\n";
    return 1;
  }
}
