// Start-up code of the STM32F103: the vector table, and the reset handler that
// prepares RAM (.data copied from flash, .bss zeroed), runs the static
// constructors and calls main.
#include <cstddef>
#include <cstdint>

#include "stm32f1xx_hal.h"
#include "stm32f1xx_vectors.h"

extern "C" {

// Placed by the linker script, under the toolchain's customary names.
// NOLINTBEGIN(bugprone-reserved-identifier,readability-identifier-naming)
extern std::uint32_t _sidata[];
extern std::uint32_t _sdata[];
extern std::uint32_t _edata[];
extern std::uint32_t _sbss[];
extern std::uint32_t _ebss[];
extern std::uint32_t _estack[];
extern void (*__init_array_start[])();
extern void (*__init_array_end[])();
// NOLINTEND(bugprone-reserved-identifier,readability-identifier-naming)

// The firmware's main, under another name: C++ does not let a program call main itself.
int firmwareMain() __asm__("main");
void Reset_Handler(void);

// What an exception without a handler of its own ends in.
void Default_Handler(void) {
  for (;;) {
  }
}

// NOLINTBEGIN(cppcoreguidelines-macro-usage)
#define KIT_WEAK_HANDLER(name, number) void name(void) __attribute__((weak, alias("Default_Handler")));
KIT_CORE_EXCEPTION_HANDLERS(KIT_WEAK_HANDLER)
KIT_INTERRUPT_HANDLERS(KIT_WEAK_HANDLER)
#undef KIT_WEAK_HANDLER
// NOLINTEND(cppcoreguidelines-macro-usage)

// The kit's version, kept in every image's flash after the vector table, so that
// an image or a board's flash dump says what it is (`strings rxunit.bin`).
__attribute__((section(".firmware_version"), used)) extern const char kit_firmware_version[] =
    "Rocket locator kit " KIT_VERSION;

}  // extern "C"

namespace {

using Vector = void (*)();

// The Cortex-M3 table: initial stack pointer, reset, system exceptions (with gaps
// the core reserves), then the chip's interrupts in IRQ-number order.
struct VectorTable {
  void* initialStack;
  Vector reset;
  Vector system[14];
  Vector interrupt[kExternalInterruptCount];
};

// NOLINTBEGIN(cppcoreguidelines-macro-usage)
#define KIT_INTERRUPT_ENTRY(name, number) &(name),
// NOLINTEND(cppcoreguidelines-macro-usage)

__attribute__((section(".isr_vector"), used)) const VectorTable kVectorTable = {
    _estack,
    &Reset_Handler,
    {&NMI_Handler, &HardFault_Handler, &MemManage_Handler, &BusFault_Handler, &UsageFault_Handler, nullptr, nullptr,
     nullptr, nullptr, &SVC_Handler, &DebugMon_Handler, nullptr, &PendSV_Handler, &SysTick_Handler},
    {KIT_INTERRUPT_HANDLERS(KIT_INTERRUPT_ENTRY)},
};
#undef KIT_INTERRUPT_ENTRY

static_assert(sizeof(VectorTable) == (16U + kExternalInterruptCount) * sizeof(void*), "one word per vector");

}  // namespace

namespace {

// Each section is delimited by two linker symbols; they are separate objects to the
// compiler, so the extent is taken from their addresses.
std::size_t wordsBetween(const void* begin, const void* end) {
  const auto first = reinterpret_cast<std::uintptr_t>(begin);  // NOLINT(cppcoreguidelines-pro-type-reinterpret-cast)
  const auto last = reinterpret_cast<std::uintptr_t>(end);     // NOLINT(cppcoreguidelines-pro-type-reinterpret-cast)
  return (last - first) / sizeof(std::uint32_t);
}

}  // namespace

extern "C" void Reset_Handler(void) {
  // Word copies: the linker script aligns both ends of each section to 4 bytes.
  const std::size_t dataWords = wordsBetween(_sdata, _edata);
  for (std::size_t i = 0; i < dataWords; ++i) {
    _sdata[i] = _sidata[i];
  }
  const std::size_t bssWords = wordsBetween(_sbss, _ebss);
  for (std::size_t i = 0; i < bssWords; ++i) {
    _sbss[i] = 0U;
  }
  const std::size_t constructors = wordsBetween(__init_array_start, __init_array_end);
  for (std::size_t i = 0; i < constructors; ++i) {
    __init_array_start[i]();
  }
  firmwareMain();
  for (;;) {
  }
}
