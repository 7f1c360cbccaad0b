// A chip image as the linker wrote it: the bytes each loadable segment puts into
// the chip's memory at its load address (where a flash programmer writes them),
// and the symbol table, so that tests and benches can name places in the code.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vchip::emu {

struct Segment {
  std::uint32_t address = 0;  // the load address: flash for code and for .data's initial values
  std::vector<std::uint8_t> bytes;
};

class ElfImage {
 public:
  // Reads a 32-bit little-endian ARM executable; throws std::runtime_error naming
  // the file and the reason when it is not one.
  static ElfImage load(const std::string& path);

  [[nodiscard]] const std::vector<Segment>& segments() const { return segments_; }
  // By the linker's name, or a C++ function's by its name as a debugger shows it
  // ("SystemClock_Config()").
  [[nodiscard]] std::optional<std::uint32_t> symbol(std::string_view name) const;
  // Like symbol(), for names a caller cannot do without; throws when absent.
  [[nodiscard]] std::uint32_t address(std::string_view name) const;

  // A word of the programmed bytes at `address`, and a changed word in its place,
  // as a flash programmer would write a modified image (a fault planted in a test).
  // Both throw when no segment holds the whole word.
  [[nodiscard]] std::uint32_t word(std::uint32_t address) const;
  void patchWord(std::uint32_t address, std::uint32_t value);

 private:
  [[nodiscard]] const std::uint8_t* bytesAt(std::uint32_t address) const;

  std::string path_;
  std::vector<Segment> segments_;
  std::map<std::string, std::uint32_t, std::less<>> symbols_;
};

}  // namespace vchip::emu
