// A test program (assembled from programs/*.s at build time) on a core with a fake bus.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "emu/core.h"
#include "emu/elf_image.h"
#include "fake_bus.h"

namespace vchip::emu {

inline std::string programPath(const std::string& name) { return std::string(KIT_EMU_PROGRAMS) + "/" + name + ".elf"; }

class ProgramTest : public ::testing::Test {
 protected:
  // Loads the program and powers the core on; call after setting up the bus.
  void boot(const std::string& name) {
    image_ = std::make_unique<ElfImage>(ElfImage::load(programPath(name)));
    core_ = std::make_unique<Core>(bus, *image_);
  }
  [[nodiscard]] std::uint32_t symbol(const char* name) const { return image_->address(name) & ~1U; }
  Core& core() { return *core_; }

  FakeBus bus;

 private:
  std::unique_ptr<ElfImage> image_;
  std::unique_ptr<Core> core_;
};

}  // namespace vchip::emu
