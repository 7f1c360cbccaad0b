/*
 * Keeps the interrupt state of the modelled core and decides which exception runs next.
 * Peripherals and register writes set pending flags; exceptionToTake picks the most urgent enabled
 * one that may preempt what runs, enter moves it from the flags to the stack of active handlers,
 * and leave takes it off again and repeats it while its request stays asserted. Enables,
 * priorities and grouping live in the register words themselves, whereas pending and active bits
 * are worked out from the model's own state at each read. The flags and the stack are indexed by
 * exception number, which is the interrupt number plus 16.
 */
#include "vchip/nvic.h"

#include "vchip/clock_tree.h"

#include <algorithm>
#include <iterator>
#include <string>

#include "stm32f1xx_hal.h"

namespace vchip {

namespace {

// Word indices within each block. The enable, pending and active banks start 32 words apart (0,
// 32, 64, 96, 128), so word % 32 gives the register's place in whichever bank it belongs to.
constexpr std::size_t kIser = wordAt(offsetof(NVIC_Type, ISER));
constexpr std::size_t kIcer = wordAt(offsetof(NVIC_Type, ICER));
constexpr std::size_t kIspr = wordAt(offsetof(NVIC_Type, ISPR));
constexpr std::size_t kIcpr = wordAt(offsetof(NVIC_Type, ICPR));
constexpr std::size_t kIabr = wordAt(offsetof(NVIC_Type, IABR));
constexpr std::size_t kIpr = wordAt(offsetof(NVIC_Type, IPR));
constexpr std::size_t kIcsr = wordAt(offsetof(SCB_Type, ICSR));
constexpr std::size_t kAircr = wordAt(offsetof(SCB_Type, AIRCR));
constexpr std::size_t kShpr = wordAt(offsetof(SCB_Type, SHPR));
constexpr std::uint32_t kImplementedPriorityBits = 0xF0F0F0F0U;
constexpr std::uint32_t kCortexM3r1p1 = 0x411FC231U;
constexpr std::uint32_t kVectorKeyRead = 0xFA05U << 16U;
constexpr int kSysTickException = 15;
constexpr int kPendSvException = 14;
// The priority bytes in SHPR begin with this exception, so it is subtracted to find a byte's
// place.
constexpr int kFirstSystemHandler = 4;
constexpr std::uint32_t kThreadMode = 0x100U;  // below every exception priority

std::uint32_t byteOf(std::uint32_t word, std::size_t index) { return (word >> (8U * index)) & 0xFFU; }

}  // namespace

Nvic::Nvic(const PeripheralContext& chip) : chip_(chip), nvic_(chip.registers().nvic), scb_(chip.registers().scb) {
  chip.mapRegisters(&nvic_, sizeof(nvic_), NVIC_BASE, *this, kNvic, ClockGate::AlwaysOn, "NVIC");
  chip.mapRegisters(&scb_, sizeof(scb_), SCB_BASE, *this, kScb, ClockGate::AlwaysOn, "SCB");
  reset();
}

// The request callbacks in requests_ stay: they are the peripherals' wiring, not state of the
// core, and nothing here would register them again.
void Nvic::reset() {
  for (auto& reg : nvic_.ISER) {
    reg.setRaw(0);
  }
  for (auto& reg : nvic_.IPR) {
    reg.setRaw(0);
  }
  scb_.CPUID.setRaw(kCortexM3r1p1);
  scb_.ICSR.setRaw(0);
  scb_.VTOR.setRaw(0);
  scb_.AIRCR.setRaw(0);
  scb_.SCR.setRaw(0);
  scb_.CCR.setRaw(0);
  for (auto& reg : scb_.SHPR) {
    reg.setRaw(0);
  }
  pending_.fill(false);
  handled_.fill(0);
  reentries_.fill(0);
  active_.clear();
  pendingCount_ = 0;
}

// The callback is only asked when a handler returns or when software clears the pending bit. A
// level that rises at any other time still needs raise() to be noticed.
void Nvic::setRequestLevel(IRQn_Type irq, std::function<bool()> request) {
  requests_.at(static_cast<std::size_t>(exceptionOf(irq))) = std::move(request);
}

// Raising an interrupt that is already pending changes nothing, so several raises before the
// handler is entered give a single run.
void Nvic::raise(IRQn_Type irq) {
  auto& flag = pending_.at(static_cast<std::size_t>(exceptionOf(irq)));
  if (!flag) {
    flag = true;
    ++pendingCount_;
  }
}

bool Nvic::enabled(IRQn_Type irq) const {
  if (irq < 0) {
    return true;  // the system exceptions used here cannot be disabled
  }
  const auto n = static_cast<std::uint32_t>(irq);
  // Interrupt 37, for example, is bit 5 of ISER[1].
  return ((nvic_.ISER[n / 32U].raw() >> (n % 32U)) & 1U) != 0U;
}

bool Nvic::pending(IRQn_Type irq) const { return pending_.at(static_cast<std::size_t>(exceptionOf(irq))); }

// Four priorities share a word, lowest number in the lowest byte: interrupt 37 has byte 1 of
// IPR[9], and SysTick, exception 15, has byte 3 of SHPR[2].
std::uint8_t Nvic::priorityOf(int exception) const {
  if (exception >= 16) {
    const auto n = static_cast<std::size_t>(exception - 16);
    return static_cast<std::uint8_t>(byteOf(nvic_.IPR[n / 4U].raw(), n % 4U));
  }
  if (exception < kFirstSystemHandler) {
    return 0;  // fixed negative priorities; never taken by this model
  }
  const auto n = static_cast<std::size_t>(exception - kFirstSystemHandler);
  return static_cast<std::uint8_t>(byteOf(scb_.SHPR[n / 4U].raw(), n % 4U));
}

std::uint8_t Nvic::priority(IRQn_Type irq) const { return priorityOf(exceptionOf(irq)); }

std::uint32_t Nvic::priorityGrouping() const {
  return (scb_.AIRCR.raw() & SCB_AIRCR_PRIGROUP_Msk) >> SCB_AIRCR_PRIGROUP_Pos;
}

// Drops the subpriority bits, which order waiting exceptions but never let one preempt another.
// With a grouping of 5, priorities 0x40 and 0x70 both give 1, so neither interrupts the other;
// with 3 they give 4 and 7, and the first can interrupt the second.
std::uint32_t Nvic::groupPriority(int exception) const {
  return static_cast<std::uint32_t>(priorityOf(exception)) >> (priorityGrouping() + 1U);
}

std::uint64_t Nvic::handledCount(IRQn_Type irq) const {
  return handled_.at(static_cast<std::size_t>(exceptionOf(irq)));
}

int Nvic::activeException() const { return active_.empty() ? 0 : active_.back(); }

bool Nvic::takeable(int exception) const {
  if (!pending_.at(static_cast<std::size_t>(exception))) {
    return false;
  }
  return exception < 16 || enabled(static_cast<IRQn_Type>(exception - 16));
}

// Compares whole priorities, subpriority included. The winner also has the lowest group priority,
// so if it cannot preempt the running handler, no other candidate can.
int Nvic::nextToTake() const {
  int best = -1;
  for (int e = kFirstSystemHandler; e < kExceptionCount; ++e) {
    if (takeable(e) && (best < 0 || priorityOf(e) < priorityOf(best))) {
      best = e;  // equal priorities: the lower exception number, found first
    }
  }
  return best;
}

// Returns 0 when nothing is to be taken, which is no valid candidate because the search starts at
// exception 4. The pending count spares the scan of all exceptions in the usual case that none
// waits.
int Nvic::exceptionToTake() const {
  if (pendingCount_ == 0 || chip_.chip().coreHalted()) {
    return 0;
  }
  const int next = nextToTake();
  if (next < 0) {
    return 0;
  }
  std::uint32_t running = kThreadMode;
  // Takes the most urgent of all nested handlers, not just the innermost, since a priority may be
  // rewritten while its handler is active.
  for (const int e : active_) {
    running = std::min(running, groupPriority(e));
  }
  return groupPriority(next) < running ? next : 0;  // else it waits until the running handler returns
}

// Expects an exception that is pending, as exceptionToTake returns it: the count is lowered
// without looking at the flag.
void Nvic::enter(int exception) {
  const auto index = static_cast<std::size_t>(exception);
  pending_.at(index) = false;
  --pendingCount_;
  active_.push_back(exception);
  chip_.chip().worldChanged();
}

void Nvic::leave(int exception) {
  const auto index = static_cast<std::size_t>(exception);
  const auto at = std::find(active_.rbegin(), active_.rend(), exception);
  if (at != active_.rend()) {
    // A reverse iterator's base is one element further on, so stepping once more before converting
    // makes erase hit the very entry found, the innermost one with this number.
    active_.erase(std::next(at).base());
  }
  ++handled_.at(index);
  // A request still asserted when the handler returns brings it back at once.
  if (requests_.at(index) && requests_.at(index)()) {
    // Counts returns in a row that find the request still asserted; one that finds it released
    // starts the count again. Past the limit the interrupt is reported and not made pending here,
    // so that a handler which never clears its request cannot hold the core forever.
    if (++reentries_.at(index) > kReentryLimit) {
      chip_.report("interrupt " + std::to_string(exception - 16) + " re-entered " + std::to_string(kReentryLimit) +
                   " times: its handler does not clear the request");
      reentries_.at(index) = 0;
      return;
    }
    pending_.at(index) = true;
    ++pendingCount_;
  } else {
    reentries_.at(index) = 0;
  }
}

std::uint32_t Nvic::read(int block, std::size_t word, const PlatformRegister& reg) {
  if (block == kScb) {
    if (word == kIcsr) {
      // Built from the live state, as nothing stores into ICSR after reset. Inside the SysTick
      // handler with PendSV pending it reads 0x1000000F.
      std::uint32_t icsr = static_cast<std::uint32_t>(activeException()) & 0x1FFU;
      if (pending_.at(kSysTickException)) {
        icsr |= SCB_ICSR_PENDSTSET;
      }
      if (pending_.at(kPendSvException)) {
        icsr |= SCB_ICSR_PENDSVSET;
      }
      return icsr;
    }
    if (word == kAircr) {
      // The key field reads back as 0xFA05, not as the 0x05FA that a write must carry.
      return kVectorKeyRead | (scb_.AIRCR.raw() & SCB_AIRCR_PRIGROUP_Msk);
    }
    return reg.raw();
  }
  const auto group = [word](std::size_t first) { return word >= first && word < first + 8U; };
  if (group(kIser) || group(kIcer)) {
    // Set-enable and clear-enable are two views of one state, so both read the ISER word.
    return nvic_.ISER[word % 32U].raw();
  }
  if (group(kIspr) || group(kIcpr) || group(kIabr)) {
    const bool activeBits = group(kIabr);
    std::uint32_t bits = 0;
    for (std::uint32_t bit = 0; bit < 32U; ++bit) {
      // Bit 5 of the second word stands for interrupt 37, exception 53.
      const int exception = static_cast<int>(((word % 32U) * 32U) + bit) + 16;
      if (exception >= kExceptionCount) {
        break;
      }
      const bool set = activeBits ? std::find(active_.begin(), active_.end(), exception) != active_.end()
                                  : pending_.at(static_cast<std::size_t>(exception));
      bits |= set ? (1U << bit) : 0U;
    }
    return bits;
  }
  return reg.raw();
}

void Nvic::writeNvic(std::size_t word, std::uint32_t value) {
  const auto group = [word](std::size_t first) { return word >= first && word < first + 8U; };
  const std::size_t n = word % 32U;
  if (group(kIser)) {
    // Only one bits act, in either bank; zeros leave the other interrupts as they are, so firmware
    // needs no read before the write.
    nvic_.ISER[n].setRaw(nvic_.ISER[n].raw() | value);
  } else if (group(kIcer)) {
    nvic_.ISER[n].setRaw(nvic_.ISER[n].raw() & ~value);
  } else if (group(kIspr) || group(kIcpr)) {
    for (std::uint32_t bit = 0; bit < 32U; ++bit) {
      const int irq = static_cast<int>((n * 32U) + bit);
      if ((value & (1U << bit)) == 0U || irq >= kExternalInterruptCount) {
        continue;
      }
      auto& flag = pending_.at(static_cast<std::size_t>(irq) + 16U);
      if (group(kIspr) && !flag) {
        flag = true;
        ++pendingCount_;
      } else if (group(kIcpr) && flag) {
        // A level request still asserted makes the interrupt pending again at once.
        const auto& request = requests_.at(static_cast<std::size_t>(irq) + 16U);
        if (!request || !request()) {
          flag = false;
          --pendingCount_;
        }
      }
    }
  } else if (word >= kIpr && word < kIpr + std::size(nvic_.IPR)) {
    // Only the upper four bits of each priority byte are kept: 0xFF written reads back as 0xF0.
    nvic_.IPR[word - kIpr].setRaw(value & kImplementedPriorityBits);
  }
}

void Nvic::writeScb(std::size_t word, std::uint32_t value) {
  if (word == kAircr) {
    // Without the right key the whole write is dropped, and with it only the priority grouping is
    // stored.
    if ((value & SCB_AIRCR_VECTKEY_Msk) == SCB_AIRCR_VECTKEY) {
      scb_.AIRCR.setRaw(value & SCB_AIRCR_PRIGROUP_Msk);
    }
  } else if (word >= kShpr && word < kShpr + std::size(scb_.SHPR)) {
    scb_.SHPR[word - kShpr].setRaw(value & kImplementedPriorityBits);
  } else if (word == kIcsr) {
    // Moves the count only when the flag really flips, so setting or clearing twice does not
    // unbalance it.
    auto change = [this](int exception, bool set) {
      auto& flag = pending_.at(static_cast<std::size_t>(exception));
      if (set && !flag) {
        ++pendingCount_;
      } else if (!set && flag) {
        --pendingCount_;
      }
      flag = set;
    };
    // Where a write carries both the set and the clear bit, set wins.
    if ((value & SCB_ICSR_PENDSTSET) != 0U) {
      change(kSysTickException, true);
    } else if ((value & SCB_ICSR_PENDSTCLR) != 0U) {
      change(kSysTickException, false);
    }
    if ((value & SCB_ICSR_PENDSVSET) != 0U) {
      change(kPendSvException, true);
    } else if ((value & SCB_ICSR_PENDSVCLR) != 0U) {
      change(kPendSvException, false);
    }
  } else if (word != wordAt(offsetof(SCB_Type, CPUID))) {
    switch (word) {
      case wordAt(offsetof(SCB_Type, VTOR)):
        scb_.VTOR.setRaw(value);
        break;
      case wordAt(offsetof(SCB_Type, SCR)):
        scb_.SCR.setRaw(value);
        break;
      case wordAt(offsetof(SCB_Type, CCR)):
        scb_.CCR.setRaw(value);
        break;
      default:
        break;  // fault status words are not modelled
    }
  }
}

void Nvic::write(int block, std::size_t word, PlatformRegister& /*reg*/, std::uint32_t value) {
  if (block == kScb) {
    writeScb(word, value);
  } else {
    writeNvic(word, value);
  }
}

}  // namespace vchip
