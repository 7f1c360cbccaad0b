#include "vchip/firmware_ram.h"

#include <vector>

#include "vchip/firmware_frame.h"

// Start and end of the firmware's RAM sections, defined by the linker when the
// sections exist; null in a program without firmware objects. They are arrays of
// unknown bound, used only as the addresses they decay to.
// NOLINTBEGIN(bugprone-reserved-identifier,readability-identifier-naming,cppcoreguidelines-avoid-c-arrays,cppcoreguidelines-pro-bounds-array-to-pointer-decay)
extern "C" char __start_kit_fw_data[] __attribute__((weak));
extern "C" char __stop_kit_fw_data[] __attribute__((weak));
extern "C" char __start_kit_fw_bss[] __attribute__((weak));
extern "C" char __stop_kit_fw_bss[] __attribute__((weak));

// Kept for the accelerator's tick read (entries_x86_64.S), which link-time
// optimisation cannot see, in a program whose firmware objects do not mark stores.
__attribute__((used)) std::uint8_t kitRamTouched = 1;  // nothing looked at yet
__attribute__((used)) std::uint8_t kitStackTouched = 1;
__attribute__((used)) vchip::StackPeak kitStackPeak{0, 0};

namespace vchip {

namespace {

std::size_t extent(const char* begin, const char* end) {
  return begin == nullptr ? 0U : static_cast<std::size_t>(end - begin);
}

// The sections also hold the sanitizer's redzones between variables, which these
// byte copies must pass over without being checked.
__attribute__((no_sanitize("address"))) void copyBytes(volatile char* to, const volatile char* from,
                                                       std::size_t count) {
  for (std::size_t i = 0; i < count; ++i) {
    to[i] = from[i];  // NOLINT(cppcoreguidelines-pro-bounds-pointer-arithmetic)
  }
}

__attribute__((no_sanitize("address"))) void zeroBytes(volatile char* to, std::size_t count) {
  for (std::size_t i = 0; i < count; ++i) {
    to[i] = 0;  // NOLINT(cppcoreguidelines-pro-bounds-pointer-arithmetic)
  }
}

// The initial values, taken before main, when no firmware code has run yet.
const std::vector<char>& loadedImage() {
  static const std::vector<char> image = [] {
    std::vector<char> bytes(extent(__start_kit_fw_data, __stop_kit_fw_data));
    copyBytes(bytes.data(), __start_kit_fw_data, bytes.size());
    return bytes;
  }();
  return image;
}

// Taken during static initialisation, before any firmware code can run; a failed
// allocation this early ends the program, which is all there is to do.
[[maybe_unused]] const std::size_t imageBytesAtStart = loadedImage().size();  // NOLINT(cert-err58-cpp)

}  // namespace

void restoreFirmwareRam() {
  const std::vector<char>& image = loadedImage();
  copyBytes(__start_kit_fw_data, image.data(), image.size());
  zeroBytes(__start_kit_fw_bss, firmwareBssBytes());
  kitRamTouched = 1;
}

std::size_t firmwareDataBytes() { return extent(__start_kit_fw_data, __stop_kit_fw_data); }

std::size_t firmwareBssBytes() { return extent(__start_kit_fw_bss, __stop_kit_fw_bss); }

std::array<std::span<const std::byte>, 2> firmwareRam() {
  // Fixed when the program is linked; asked for at every idle call.
  static const std::array<std::span<const std::byte>, 2> sections = [] {
    const auto bytes = [](const char* begin, std::size_t size) {
      // NOLINTNEXTLINE(cppcoreguidelines-pro-type-reinterpret-cast): the sections as bytes
      return std::span(reinterpret_cast<const std::byte*>(begin), size);
    };
    return std::array{bytes(__start_kit_fw_data, firmwareDataBytes()), bytes(__start_kit_fw_bss, firmwareBssBytes())};
  }();
  return sections;
}

}  // namespace vchip
// NOLINTEND(bugprone-reserved-identifier,readability-identifier-naming,cppcoreguidelines-avoid-c-arrays,cppcoreguidelines-pro-bounds-array-to-pointer-decay)
