#include "vchip/vectors.h"

#include <string>

#include "stm32f1xx_vectors.h"
#include "vchip/host_core.h"
#include "vchip/mcu.h"

// The default handler: on the chip an endless loop; here the core is stuck for good.
extern "C" void Default_Handler(void) {
  vchip::HostCore& core = vchip::activeHostCore();
  core.halt("exception " + std::to_string(core.chip().nvic().activeException()) + " has no handler");
}

// Every handler the firmware does not define falls through to the default handler.
// NOLINTBEGIN(cppcoreguidelines-macro-usage)
#define KIT_WEAK_HANDLER(name, number) extern "C" void name(void) __attribute__((weak, alias("Default_Handler")));
KIT_CORE_EXCEPTION_HANDLERS(KIT_WEAK_HANDLER)
KIT_INTERRUPT_HANDLERS(KIT_WEAK_HANDLER)
#undef KIT_WEAK_HANDLER
// NOLINTEND(cppcoreguidelines-macro-usage)

namespace vchip {

Handler vectorHandler(int exception) {
  switch (exception) {
// NOLINTBEGIN(cppcoreguidelines-macro-usage)
#define KIT_CORE_CASE(name, number) \
  case (number):                    \
    return &(name);
#define KIT_IRQ_CASE(name, number) \
  case (number) + 16:              \
    return &(name);
    KIT_CORE_EXCEPTION_HANDLERS(KIT_CORE_CASE)
    KIT_INTERRUPT_HANDLERS(KIT_IRQ_CASE)
#undef KIT_CORE_CASE
#undef KIT_IRQ_CASE
    // NOLINTEND(cppcoreguidelines-macro-usage)
    default:
      return &Default_Handler;
  }
}

}  // namespace vchip
