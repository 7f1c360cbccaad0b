#include "vchip/fiber.h"

#include <array>
#include <cstdint>
#include <cstring>
#include <stdexcept>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/common_interface_defs.h>
#endif

namespace vchip {

namespace {

// Thrown into a fiber that is destroyed before its body returned.
struct FiberUnwind {};

// The address sanitizer must be told about every stack switch.
void startSwitch([[maybe_unused]] void** fakeStackSave, [[maybe_unused]] const void* bottom,
                 [[maybe_unused]] std::size_t size) {
#if defined(__SANITIZE_ADDRESS__)
  __sanitizer_start_switch_fiber(fakeStackSave, bottom, size);
#endif
}

void finishSwitch([[maybe_unused]] void* fakeStackSave, [[maybe_unused]] const void** oldBottom,
                  [[maybe_unused]] std::size_t* oldSize) {
#if defined(__SANITIZE_ADDRESS__)
  __sanitizer_finish_switch_fiber(fakeStackSave, oldBottom, oldSize);
#endif
}

}  // namespace

#if defined(KIT_HOST_CORE_ACCELERATOR)

// With the accelerator (x86-64), a switch keeps what a call must keep: the callee-saved registers and the
// floating-point control words, on the stack it leaves, whose pointer it stores;
// it then takes up the other stack and returns where that one was left. Unlike
// swapcontext it makes no system call, for it leaves the signal mask alone.
// NOLINTBEGIN(hicpp-no-assembler,readability-identifier-naming)
extern "C" __attribute__((naked, visibility("hidden"))) void kitFiberSwitch(void** /*save*/, void* /*load*/) {
  asm(R"(
    pushq %rbp
    pushq %rbx
    pushq %r12
    pushq %r13
    pushq %r14
    pushq %r15
    subq $8, %rsp
    stmxcsr (%rsp)
    fnstcw 4(%rsp)
    movq %rsp, (%rdi)
    movq %rsi, %rsp
    ldmxcsr (%rsp)
    fldcw 4(%rsp)
    addq $8, %rsp
    popq %r15
    popq %r14
    popq %r13
    popq %r12
    popq %rbx
    popq %rbp
    retq
  )");
}

// The first switch to a fiber returns here, with the fiber in rbx. Nothing lies
// above it: unwinding stops.
extern "C" __attribute__((naked, visibility("hidden"))) void kitFiberStart() {
  asm(R"(
    .cfi_undefined %rip
    movq %rbx, %rdi
    callq kitFiberEntry
    ud2
  )");
}
// NOLINTEND(hicpp-no-assembler,readability-identifier-naming)

#endif

Fiber::Fiber(std::function<void()> body, std::size_t stackBytes)
    : body_(std::move(body)), stackBytes_(stackBytes), stack_(std::make_unique<std::byte[]>(stackBytes)) {}

Fiber::~Fiber() {
  if (started_ && !finished_) {
    unwinding_ = true;
    try {
      resume();
    } catch (...) {  // NOLINT(bugprone-empty-catch): a dying fiber's failure has nobody to go to
    }
  }
}

void Fiber::resume() {
  if (finished_) {
    return;
  }
  if (running == this) {
    throw std::logic_error("a fiber cannot resume itself");
  }
  if (!started_) {
    started_ = true;
    start();
  }
  previous_ = running;
  running = this;
  startSwitch(&callerFakeStack_, stack_.get(), stackBytes_);
  switchToFiber();
  finishSwitch(callerFakeStack_, nullptr, nullptr);
  running = previous_;
  if (failure_) {
    std::exception_ptr failure = failure_;
    failure_ = nullptr;
    std::rethrow_exception(failure);
  }
}

void Fiber::yield() {
  Fiber* self = running;
  if (self == nullptr) {
    throw std::logic_error("yield outside a fiber");
  }
  self->switchToCaller();
  if (self->unwinding_) {
    throw FiberUnwind{};
  }
}

void Fiber::switchToCaller() {
  startSwitch(&fiberFakeStack_, callerStackBottom_, callerStackSize_);
#if defined(KIT_HOST_CORE_ACCELERATOR)
  kitFiberSwitch(&fiberStack_, callerStack_);
#else
  swapcontext(&context_, &callerContext_);
#endif
  finishSwitch(fiberFakeStack_, &callerStackBottom_, &callerStackSize_);
}

#if defined(KIT_HOST_CORE_ACCELERATOR)

void Fiber::start() {
  // The stack as a switch away from kitFiberStart's first instruction would have
  // left it, lowest first: this thread's control words, r15 to r12, rbx holding
  // the fiber, rbp, and the return address, 16-byte aligned once popped.
  enum Slot : std::uint8_t { kControlWords, kRbx = 5, kReturnAddress = 7, kSlots };
  std::array<std::uint64_t, kSlots> frame{};
  std::uint32_t mxcsr = 0;
  std::uint16_t x87 = 0;
  asm("stmxcsr %0" : "=m"(mxcsr));  // NOLINT(hicpp-no-assembler)
  asm("fnstcw %0" : "=m"(x87));     // NOLINT(hicpp-no-assembler)
  frame[kControlWords] = mxcsr | (std::uint64_t{x87} << 32U);
  // NOLINTBEGIN(cppcoreguidelines-pro-type-reinterpret-cast,cppcoreguidelines-pro-bounds-pointer-arithmetic)
  frame[kRbx] = reinterpret_cast<std::uintptr_t>(this);
  frame[kReturnAddress] = reinterpret_cast<std::uintptr_t>(&kitFiberStart);
  const auto base = reinterpret_cast<std::uintptr_t>(stack_.get());
  const std::uintptr_t top = (base + stackBytes_) & ~std::uintptr_t{15};
  std::byte* const saved = stack_.get() + (top - base - sizeof(frame));
  // NOLINTEND(cppcoreguidelines-pro-type-reinterpret-cast,cppcoreguidelines-pro-bounds-pointer-arithmetic)
  std::memcpy(saved, frame.data(), sizeof(frame));
  fiberStack_ = saved;
}

void Fiber::switchToFiber() { kitFiberSwitch(&callerStack_, fiberStack_); }

void Fiber::leaveForGood() {
  void* unused = nullptr;
  kitFiberSwitch(&unused, callerStack_);
  __builtin_unreachable();
}

#else

namespace {

// makecontext passes int-sized arguments only, so the fiber travels in two halves.
void trampoline(unsigned int high, unsigned int low) {
  // NOLINTNEXTLINE(cppcoreguidelines-pro-type-reinterpret-cast,performance-no-int-to-ptr): makecontext's halves
  kitFiberEntry(reinterpret_cast<Fiber*>((static_cast<std::uintptr_t>(high) << 32U) | low));
}

}  // namespace

void Fiber::start() {
  getcontext(&context_);
  context_.uc_stack.ss_sp = stack_.get();
  context_.uc_stack.ss_size = stackBytes_;
  context_.uc_link = nullptr;
  const auto address = reinterpret_cast<std::uintptr_t>(this);  // NOLINT(cppcoreguidelines-pro-type-reinterpret-cast)
  makecontext(&context_,
              reinterpret_cast<void (*)()>(&trampoline),  // NOLINT(cppcoreguidelines-pro-type-reinterpret-cast)
              2, static_cast<unsigned int>(address >> 32U), static_cast<unsigned int>(address & 0xFFFFFFFFU));
}

void Fiber::switchToFiber() { swapcontext(&callerContext_, &context_); }

void Fiber::leaveForGood() {
  setcontext(&callerContext_);
  __builtin_unreachable();
}

#endif

void Fiber::runToEnd() {
  finishSwitch(nullptr, &callerStackBottom_, &callerStackSize_);
  run();
  finished_ = true;
  // The last switch: a null fake-stack handle tells the sanitizer this stack is done.
  startSwitch(nullptr, callerStackBottom_, callerStackSize_);
  leaveForGood();
}

void Fiber::run() {
  try {
    body_();
  } catch (const FiberUnwind&) {  // NOLINT(bugprone-empty-catch): the unwinding asked for by the destructor
  } catch (...) {
    failure_ = std::current_exception();
  }
}

}  // namespace vchip

extern "C" __attribute__((used)) void kitFiberEntry(vchip::Fiber* fiber) { fiber->runToEnd(); }
