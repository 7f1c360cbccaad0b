#include "chip_trace.h"

#include <iomanip>
#include <sstream>

namespace test {

namespace {

void writeBytes(std::ostringstream& out, const std::vector<std::uint8_t>& bytes) {
  for (const std::uint8_t byte : bytes) {
    out << ' ' << std::hex << std::setw(2) << std::setfill('0') << static_cast<int>(byte) << std::dec;
  }
}

}  // namespace

std::string chipTrace(vchip::Mcu& mcu) {
  std::ostringstream out;
  for (const vchip::PinChange& change : mcu.gpio().history()) {
    out << change.time << " pin " << change.pin.name() << '=' << change.level << '\n';
  }
  for (int bus = 1; bus <= 2; ++bus) {
    for (const vchip::SpiTransaction& t : mcu.spi(bus).transactions()) {
      out << t.begin << " spi" << bus << ' ' << t.chipSelect.name() << " to " << t.end << " mosi";
      writeBytes(out, t.mosi);
      out << " miso";
      writeBytes(out, t.miso);
      out << '\n';
    }
  }
  for (const auto& entry : mcu.diagnostics().entries()) {
    out << entry.time << " fault " << entry.message << '\n';
  }
  return out.str();
}

std::uint64_t traceDigest(std::string_view trace) {
  std::uint64_t hash = 0xcbf29ce484222325U;
  for (const char c : trace) {
    hash = (hash ^ static_cast<unsigned char>(c)) * 0x100000001b3U;
  }
  return hash;
}

}  // namespace test
