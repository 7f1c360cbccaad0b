// A firmware's thread of control, run on its own stack and switched to and from
// the host explicitly, so that a firmware which never returns from main can be
// stepped in virtual time and several boards can take turns.
#pragma once

#include <cstddef>
#include <exception>
#include <functional>
#include <memory>

#if !defined(KIT_HOST_CORE_ACCELERATOR)
#include <ucontext.h>
#endif

namespace vchip {
class Fiber;
}  // namespace vchip

// Where a fiber's own stack begins: runs the fiber's body, then leaves it for good.
extern "C" __attribute__((visibility("hidden"))) void kitFiberEntry(vchip::Fiber* fiber);

namespace vchip {

class Fiber {
 public:
  static constexpr std::size_t kDefaultStackBytes = std::size_t{1024} * 1024U;

  explicit Fiber(std::function<void()> body, std::size_t stackBytes = kDefaultStackBytes);
  Fiber(const Fiber&) = delete;
  Fiber& operator=(const Fiber&) = delete;
  // Unwinds a fiber that has not finished, so that nothing on its stack leaks.
  ~Fiber();

  // Runs the fiber until it yields or its body returns; rethrows what the body threw.
  void resume();
  [[nodiscard]] bool finished() const { return finished_; }
  // One past the highest address of the fiber's stack: where its first frame begins.
  [[nodiscard]] const std::byte* stackTop() const {
    return stack_.get() + stackBytes_;  // NOLINT(cppcoreguidelines-pro-bounds-pointer-arithmetic)
  }

  // Called from inside a fiber: hands control back to the code that resumed it.
  static void yield();
  // The fiber that is running, or null on the host's own stack.
  static Fiber* current() { return running; }

 private:
  static inline Fiber* running = nullptr;  // NOLINT(cppcoreguidelines-avoid-non-const-global-variables)

  friend void ::kitFiberEntry(Fiber* fiber);

  void start();
  [[noreturn]] void runToEnd();
  void run();
  void switchToFiber();
  void switchToCaller();
  [[noreturn]] void leaveForGood();

  std::function<void()> body_;
  std::size_t stackBytes_;
  std::unique_ptr<std::byte[]> stack_;
#if defined(KIT_HOST_CORE_ACCELERATOR)
  // The stack pointers saved by the switch, with the kept registers on the stacks.
  void* fiberStack_ = nullptr;
  void* callerStack_ = nullptr;
#else
  ucontext_t context_{};
  ucontext_t callerContext_{};
#endif
  Fiber* previous_ = nullptr;
  bool started_ = false;
  bool finished_ = false;
  bool unwinding_ = false;
  std::exception_ptr failure_;
  // Stack bounds and fake-stack handles for the address sanitizer's fiber support.
  void* callerFakeStack_ = nullptr;
  void* fiberFakeStack_ = nullptr;
  const void* callerStackBottom_ = nullptr;
  std::size_t callerStackSize_ = 0;
};

}  // namespace vchip
