// Interrupt priorities, enables and SysTick, through the core's registers.
#include "hal_internal.h"

namespace {

// The implemented priority bits are the upper ones of each byte. With four bits, priority 5 is
// stored as 0x50.
constexpr uint32_t kPriorityFieldShift = 8U - NVIC_PRIO_BITS;
constexpr int kFirstConfigurableException = 4;  // MemManage; the fields before it are fixed

uint32_t priorityGrouping() { return (SCB->AIRCR & SCB_AIRCR_PRIGROUP_Msk) >> SCB_AIRCR_PRIGROUP_Pos; }

// Packs pre-emption and sub-priority into the implemented priority bits.
uint32_t encodePriority(uint32_t group, uint32_t preempt, uint32_t sub) {
  const uint32_t preemptBits = (7U - group) > NVIC_PRIO_BITS ? NVIC_PRIO_BITS : 7U - group;
  const uint32_t subBits = (group + NVIC_PRIO_BITS) < 7U ? 0U : group + NVIC_PRIO_BITS - 7U;
  return ((preempt & ((1U << preemptBits) - 1U)) << subBits) | (sub & ((1U << subBits) - 1U));
}

void writePriorityField(PlatformRegister& word, uint32_t byteIndex, uint32_t priority) {
  const uint32_t shift = byteIndex * 8U;
  MODIFY_REG(word, 0xFFU << shift, ((priority << kPriorityFieldShift) & 0xFFU) << shift);
}

void setPriority(IRQn_Type irq, uint32_t priority) {
  if (irq >= 0) {
    const auto n = static_cast<uint32_t>(irq);
    writePriorityField(NVIC->IPR[n / 4U], n % 4U, priority);
  } else {
    // SysTick is -1, hence exception 15 and field 11, the top byte of SHPR[2].
    const int exception = static_cast<int>(irq) + 16;
    if (exception < kFirstConfigurableException) {
      return;  // reset, NMI and hard fault have fixed priorities
    }
    const auto field = static_cast<uint32_t>(exception - kFirstConfigurableException);
    writePriorityField(SCB->SHPR[field / 4U], field % 4U, priority);
  }
}

// Interrupt 37 is bit 5 of word 1. Both helpers need a number that is not negative, which their
// callers check.
uint32_t irqBit(IRQn_Type irq) { return 1U << (static_cast<uint32_t>(irq) & 31U); }
uint32_t irqWord(IRQn_Type irq) { return static_cast<uint32_t>(irq) >> 5U; }

}  // namespace

extern "C" {

void HAL_NVIC_SetPriorityGrouping(uint32_t PriorityGroup) {
  // The key field does not read back as the value that must be written, so it is removed here.
  // Without the right key the core ignores the write.
  const uint32_t kept = SCB->AIRCR & ~(SCB_AIRCR_VECTKEY_Msk | SCB_AIRCR_PRIGROUP_Msk);
  SCB->AIRCR = kept | SCB_AIRCR_VECTKEY | ((PriorityGroup & 0x7U) << SCB_AIRCR_PRIGROUP_Pos);
}

// Encodes with the grouping in force now. Set the grouping first, because priorities already
// stored are not converted later.
void HAL_NVIC_SetPriority(IRQn_Type IRQn, uint32_t PreemptPriority, uint32_t SubPriority) {
  setPriority(IRQn, encodePriority(priorityGrouping(), PreemptPriority, SubPriority));
}

void HAL_NVIC_EnableIRQ(IRQn_Type IRQn) {
  if (IRQn >= 0) {
    // Zeros written to these set and clear registers have no effect, so a plain write leaves the
    // other interrupts alone and needs no read first.
    NVIC->ISER[irqWord(IRQn)] = irqBit(IRQn);
  }
}

void HAL_NVIC_DisableIRQ(IRQn_Type IRQn) {
  if (IRQn >= 0) {
    NVIC->ICER[irqWord(IRQn)] = irqBit(IRQn);
  }
}

void HAL_NVIC_SetPendingIRQ(IRQn_Type IRQn) {
  if (IRQn >= 0) {
    NVIC->ISPR[irqWord(IRQn)] = irqBit(IRQn);
  }
}

void HAL_NVIC_ClearPendingIRQ(IRQn_Type IRQn) {
  if (IRQn >= 0) {
    NVIC->ICPR[irqWord(IRQn)] = irqBit(IRQn);
  }
}

uint32_t HAL_NVIC_GetPendingIRQ(IRQn_Type IRQn) {
  if (IRQn < 0) {
    return 0U;
  }
  return (NVIC->ISPR[irqWord(IRQn)] & irqBit(IRQn)) != 0U ? 1U : 0U;
}

// Returns 1 and changes nothing if the count is 0 or too large. The counter passes through 0, so
// 72000 ticks load 71999, which is 1 ms at 72 MHz.
uint32_t HAL_SYSTICK_Config(uint32_t TicksNumb) {
  if (TicksNumb == 0U || (TicksNumb - 1U) > SysTick_LOAD_RELOAD_Msk) {
    return 1U;
  }
  SysTick->LOAD = TicksNumb - 1U;
  // The highest number is the lowest urgency, so the tick does not pre-empt other handlers.
  setPriority(SysTick_IRQn, (1U << NVIC_PRIO_BITS) - 1U);
  // The count is cleared before the enable, so the first period starts from the new load value.
  SysTick->VAL = 0U;
  SysTick->CTRL = SysTick_CTRL_CLKSOURCE | SysTick_CTRL_TICKINT | SysTick_CTRL_ENABLE;
  return 0U;
}

void HAL_SYSTICK_CLKSourceConfig(uint32_t CLKSource) {
  if (CLKSource == SYSTICK_CLKSOURCE_HCLK) {
    SET_BIT(SysTick->CTRL, SysTick_CTRL_CLKSOURCE);
  } else {
    CLEAR_BIT(SysTick->CTRL, SysTick_CTRL_CLKSOURCE);
  }
}

void HAL_SYSTICK_IRQHandler(void) { HAL_SYSTICK_Callback(); }

__attribute__((weak)) void HAL_SYSTICK_Callback(void) {}

}  // extern "C"
