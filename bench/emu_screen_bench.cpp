// Runs the digital-screen workload's chip image on the emulated core at 72 MHz with
// two flash wait states and prints what one screen costs there: instructions,
// cycles and time, with the host's speed at emulating it. The workload touches no
// peripheral, so the bus it runs on answers every access with a bus error.
#include <chrono>
#include <cstdio>
#include <exception>
#include <string>

#include "emu/core.h"
#include "emu/elf_image.h"

namespace {

using sim::Nanos;

class NoPeripherals final : public sim::emu::Bus {
 public:
  std::optional<std::uint32_t> read(std::uint32_t /*address*/, unsigned /*bytes*/, Nanos /*now*/) override {
    return std::nullopt;
  }
  bool write(std::uint32_t /*address*/, unsigned /*bytes*/, std::uint32_t /*value*/, Nanos /*now*/) override {
    return false;
  }
  [[nodiscard]] std::uint32_t accessCycles(std::uint32_t /*address*/) const override { return 0; }
  [[nodiscard]] sim::emu::CoreClock clock() const override { return {72'000'000, 2}; }
  void advanceTo(Nanos /*now*/) override {}
  [[nodiscard]] std::optional<Nanos> nextEvent() const override { return std::nullopt; }
  [[nodiscard]] int exceptionToTake() const override { return 0; }
  void exceptionEntered(int /*exception*/) override {}
  void exceptionReturned(int /*exception*/) override {}
  [[nodiscard]] std::uint32_t vectorTableOffset() const override { return 0; }
  [[nodiscard]] bool alignsStackFrames() const override { return false; }
};

int run(const std::string& path, int screens) {
  const sim::emu::ElfImage image = sim::emu::ElfImage::load(path);
  NoPeripherals bus;
  sim::emu::Core core(bus, image);
  const Nanos limit = sim::seconds(60);
  if (!core.runTo(image.address("benchScreenChecked"), limit)) {
    std::fprintf(stderr, "screen bench: the first screen did not finish: %s\n", core.haltReason().c_str());
    return 1;
  }
  const std::uint32_t checksum = core.reg(0);
  const std::uint32_t drawn = image.address("benchScreenDrawn");
  if (!core.runTo(drawn, limit)) {  // the first screen of the loop warms nothing up; it is not counted
    std::fprintf(stderr, "screen bench: %s\n", core.haltReason().c_str());
    return 1;
  }
  const sim::emu::CoreStats before = core.stats();
  const Nanos virtualStart = core.now();
  const auto hostStart = std::chrono::steady_clock::now();
  for (int i = 0; i < screens; ++i) {
    if (!core.runTo(drawn, limit)) {
      std::fprintf(stderr, "screen bench: %s\n", core.haltReason().c_str());
      return 1;
    }
  }
  const double hostSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - hostStart).count();
  const sim::emu::CoreStats after = core.stats();
  const double instructions = static_cast<double>(after.instructions - before.instructions) / screens;
  const double cycles = static_cast<double>(after.cycles - before.cycles) / screens;
  const double virtualSeconds = static_cast<double>(core.now() - virtualStart) / 1e9;
  std::printf("emulated core: digital screen from %s at 72 MHz, 2 flash wait states, %d screens\n", path.c_str(),
              screens);
  std::printf("  frame checksum          0x%08x\n", checksum);
  std::printf("  instructions per screen %.0f\n", instructions);
  std::printf("  cycles per screen       %.0f (%.2f per instruction)\n", cycles, cycles / instructions);
  std::printf("  time per screen         %.3f ms\n", virtualSeconds * 1e3 / screens);
  std::printf("  emulated instructions   %.1f million per host second\n",
              static_cast<double>(after.instructions - before.instructions) / hostSeconds / 1e6);
  std::printf("  virtual time            %.2f s per host second\n", virtualSeconds / hostSeconds);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: emu_screen_bench IMAGE [SCREENS]\n");
    return 2;
  }
  try {
    return run(argv[1], argc > 2 ? std::stoi(argv[2]) : 500);  // NOLINT(cppcoreguidelines-pro-bounds-pointer-arithmetic)
  } catch (const std::exception& e) {
    std::fprintf(stderr, "screen bench: %s\n", e.what());
    return 1;
  }
}
