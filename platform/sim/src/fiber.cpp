#include "sim/fiber.h"

#include <cstdint>
#include <stdexcept>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/common_interface_defs.h>
#endif

namespace sim {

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
    getcontext(&context_);
    context_.uc_stack.ss_sp = stack_.get();
    context_.uc_stack.ss_size = stackBytes_;
    context_.uc_link = nullptr;
    const auto address = reinterpret_cast<std::uintptr_t>(this);  // NOLINT(cppcoreguidelines-pro-type-reinterpret-cast)
    // makecontext passes int-sized arguments only, so the pointer travels in two halves.
    makecontext(
        &context_,
        reinterpret_cast<void (*)()>(&Fiber::trampoline),  // NOLINT(cppcoreguidelines-pro-type-reinterpret-cast)
        2, static_cast<unsigned int>(address >> 32U), static_cast<unsigned int>(address & 0xFFFFFFFFU));
  }
  previous_ = running;
  running = this;
  startSwitch(&callerFakeStack_, stack_.get(), stackBytes_);
  swapcontext(&callerContext_, &context_);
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
  swapcontext(&context_, &callerContext_);
  finishSwitch(fiberFakeStack_, &callerStackBottom_, &callerStackSize_);
}

void Fiber::trampoline(unsigned int high, unsigned int low) {
  const std::uintptr_t address = (static_cast<std::uintptr_t>(high) << 32U) | low;
  // NOLINTNEXTLINE(cppcoreguidelines-pro-type-reinterpret-cast,performance-no-int-to-ptr): makecontext's halves
  auto* self = reinterpret_cast<Fiber*>(address);
  finishSwitch(nullptr, &self->callerStackBottom_, &self->callerStackSize_);
  self->run();
  self->finished_ = true;
  // The last switch: a null fake-stack handle tells the sanitizer this stack is done.
  startSwitch(nullptr, self->callerStackBottom_, self->callerStackSize_);
  setcontext(&self->callerContext_);
}

void Fiber::run() {
  try {
    body_();
  } catch (const FiberUnwind&) {  // NOLINT(bugprone-empty-catch): the unwinding asked for by the destructor
  } catch (...) {
    failure_ = std::current_exception();
  }
}

}  // namespace sim
