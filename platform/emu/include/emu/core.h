// A Cortex-M3 core on the unicorn engine, running a chip image as the STM32F103
// runs it: the image's flash at 0x08000000 and aliased at 0, 20 KiB of SRAM, the
// peripheral and system regions on a Bus. It enters and leaves exceptions as
// ARMv7-M does (stacked frame, EXC_RETURN, tail-chaining), sleeps in WFI until
// the next event, and counts its cycles (emu/cycle_model.h) at the core clock the
// bus reports, so its time is the chip's and never the host's.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <vector>

#include "emu/bus.h"
#include "emu/cycle_model.h"
#include "emu/debug_port.h"
#include "emu/elf_image.h"
#include "vchip/time.h"

struct uc_struct;

namespace vchip::emu {

inline constexpr std::uint32_t kFlashBase = 0x08000000U;
inline constexpr std::uint32_t kFlashBytes = 64U * 1024U;
inline constexpr std::uint32_t kSramBase = 0x20000000U;
inline constexpr std::uint32_t kSramBytes = 20U * 1024U;
// SRAM holds no known value at power-on; a fixed fill keeps runs repeatable and
// shows which words the firmware has written (the stack's low-water mark).
inline constexpr std::uint32_t kPowerOnFill = 0xA5A5A5A5U;

struct CoreStats {
  std::uint64_t instructions = 0;
  std::uint64_t cycles = 0;  // awake: instructions, bus accesses, exception entries and returns
  std::uint64_t sleepCycles = 0;
  std::uint64_t exceptions = 0;  // entries, tail-chained ones included
  // Of the cycles and instructions, those of loop passes skipped as exact repeats
  // (Core::setRepeatSkipping): counted as run, since the chip runs them.
  std::uint64_t skippedCycles = 0;
  std::uint64_t skippedInstructions = 0;
  // The lowest the main stack pointer has been since power-on, sampled at the start
  // of each block a jump went back to (once a block that may lower it has run) and
  // at each exception entry: a frame pushed and popped between two such blocks goes
  // unseen, and lowWater() sees every word written.
  std::uint32_t lowestStackPointer = 0;
};

class Core final : public DebugPort {
 public:
  // Powers on with `image` programmed into flash; throws if it does not fit there.
  Core(Bus& bus, const ElfImage& image);
  ~Core() override;
  Core(const Core&) = delete;
  Core& operator=(const Core&) = delete;
  Core(Core&&) = delete;
  Core& operator=(Core&&) = delete;

  // Runs until virtual time `time`, or until the core halts on a fault.
  void runUntil(Nanos time);
  // Runs until the code reaches `address` (bit 0, the Thumb bit, ignored) or `limit`
  // passes; true when it got there. The address must start a block: a function or a
  // branch target. A core already there runs from it first.
  bool runTo(std::uint32_t address, Nanos limit);

  [[nodiscard]] Nanos now() const override;
  // Sets the virtual time the core comes out of reset at; before it first runs.
  void startAt(Nanos time);
  [[nodiscard]] bool sleeping() const { return sleeping_; }
  [[nodiscard]] bool halted() const { return haltReason_.has_value(); }
  // Why the core stopped for good, naming the instruction's address.
  [[nodiscard]] std::string haltReason() const override { return haltReason_.value_or(""); }
  [[nodiscard]] CoreStats stats() const;
  // Whether passes of a loop that provably repeat exactly are skipped up to the next
  // event (on by default): a poll of a status flag, a wait on the tick. The run is
  // the same either way, cycle for cycle; only the host time differs.
  void setRepeatSkipping(bool on) { skipRepeats_ = on; }

  // --- inspection
  [[nodiscard]] std::uint32_t reg(int number) const;  // R0-R15
  [[nodiscard]] std::uint32_t pc() const { return reg(15); }
  [[nodiscard]] std::uint32_t sp() const { return reg(13); }
  [[nodiscard]] std::uint32_t xpsr() const;
  [[nodiscard]] bool primask() const;
  [[nodiscard]] int activeException() const { return ipsr_; }
  // A word of flash or SRAM; throws for any other address.
  [[nodiscard]] std::uint32_t word(std::uint32_t address) const;
  // Writes a word of SRAM, as a debugger would; throws for any other address.
  void setWord(std::uint32_t address, std::uint32_t value);
  // The lowest SRAM address written at or above `floor` (up to the end of SRAM):
  // with the stack's floor, the deepest the stack has been.
  [[nodiscard]] std::uint32_t lowWater(std::uint32_t floor) const;

  // --- a debugger's way in (core_debug.cpp; see emu/debug_port.h)
  void attach(DebugClient* client) override { debugger_ = client; }
  [[nodiscard]] std::uint32_t readRegister(DebugRegister reg) const override;
  void writeRegister(DebugRegister reg, std::uint32_t value) override;
  bool readMemory(std::uint32_t address, std::span<std::uint8_t> bytes) override;
  bool writeMemory(std::uint32_t address, std::span<const std::uint8_t> bytes) override;
  bool setBreakpoint(std::uint32_t address, bool on) override;
  bool setWatchpoint(WatchKind kind, std::uint32_t address, std::uint32_t bytes, bool on) override;
  void clearBreakpointsAndWatchpoints() override;
  void step() override;
  bool reset() override;
  // What else a reset of the core resets (the chip's NVIC and SysTick).
  void alsoResetWithCore(std::function<void()> reset) { alsoReset_ = std::move(reset); }

 private:
  // What running a block may do besides its cycles, from its instructions: whether
  // SRAM, the stack pointer's depth or the mask registers need another look after it.
  struct BlockEffects {
    bool mayStore = true;
    bool movesStack = true;
    bool writesMasks = true;
  };
  struct CachedBlock {
    std::uint32_t bytes = 0;  // 0: not decoded yet
    std::uint32_t waitStates = 0;
    std::uint32_t instructions = 0;
    std::uint32_t sequentialCycles = 0;
    std::uint32_t jumpedCycles = 0;
    BlockEffects effects;
  };
  // What the core was at the start of a block that a jump went back to: when the
  // same block comes round again in the same state (every register, and SRAM where
  // anything was stored), with no exception taken and nothing changed on the bus in
  // between, every later pass repeats it until the next event.
  static constexpr std::size_t kMarkedRegisters = 20;
  static constexpr std::size_t kFirstMaskRegister = 16;  // R0-R12, SP, LR and xPSR come before
  static constexpr std::size_t kMaskRegisters = kMarkedRegisters - kFirstMaskRegister;
  using MaskValues = std::array<std::uint32_t, kMaskRegisters>;
  struct LoopMark {
    std::uint64_t version = 0;
    std::uint64_t coreChanges = 0;
    std::uint64_t storeBlocks = 0;
    bool haveCounts = false;     // the counts above are this block's last visit's
    bool haveRegisters = false;  // and so are the registers, cycles and instructions
    bool haveSnapshot = false;   // and SRAM, but for the stack below SP
    std::vector<std::uint8_t> snapshot;
    std::uint64_t cycles = 0;
    std::uint64_t instructions = 0;
    std::array<std::uint32_t, kMarkedRegisters> registers{};
    std::uint32_t backoff = 0;  // visits to pass over after the registers differed
    std::uint32_t misses = 0;
  };
  struct Region;
  struct Watch {
    WatchKind kind;
    std::uint32_t first;
    std::uint32_t last;
  };
  friend struct CoreHooks;
  friend struct DebugHooks;

  void mapMemory();
  void powerOn(const ElfImage& image);
  void resetRegisters();
  void run(Nanos deadline);
  void execute();
  void execute(std::size_t count);
  void afterExecute(int error);
  void sleep();
  // The exception to take now, or 0; notes one that only PRIMASK holds back.
  int exceptionDue();
  bool takeException();

  // core_exceptions.cpp
  void enterException(int exception, bool tailChained);
  void returnFromException(std::uint32_t excReturn);
  [[nodiscard]] bool mayTake(int exception) const;

  // core_hooks.cpp: unicorn calls these through the static trampolines there
  void onBlock(std::uint32_t address, std::uint32_t bytes);
  // The block that ran last has run to its end: its cycles, instructions and effects count.
  void finishBlock();
  // Where a jump went back: the stack may be at its deepest.
  void noteStackDepth();
  std::uint32_t onRead(std::uint32_t address, unsigned bytes);
  void onWrite(std::uint32_t address, unsigned bytes, std::uint32_t value);
  void onInterrupt(std::uint32_t number);
  void onBadAccess(int type, std::uint32_t address);
  bool serveDueEvents();
  const CachedBlock& blockAt(std::uint32_t address, std::uint32_t bytes);
  // core_repeats.cpp
  void considerRepeat(std::uint32_t address);
  LoopMark& markFor(std::uint32_t address);
  void noteState(LoopMark& mark, bool withSnapshot);
  void noteCounts(LoopMark& mark) const;
  [[nodiscard]] bool sramAsIn(const LoopMark& mark) const;
  [[nodiscard]] std::array<std::uint32_t, kMarkedRegisters> markedRegisters();
  [[nodiscard]] bool registersAsIn(const LoopMark& mark);
  // PRIMASK, BASEPRI, FAULTMASK and CONTROL, read again only after something may
  // have written them: they cost the engine most to read, and change least.
  [[nodiscard]] const MaskValues& masks();
  void skipRepeats(const LoopMark& mark);
  void stop();
  void halt(std::string reason);

  // core_debug.cpp
  void serveDebugger();
  void onWatchedAccess(bool write, std::uint32_t address, int bytes);
  void stopForDebugger();
  // The engine's run for a step: it stops as the next instruction would start.
  int runOneInstruction();
  // Runs the instruction at a breakpoint the core resumes from, the breakpoint
  // lifted for it; false when the core still stands there.
  bool stepOffBreakpoint();
  // The breakpoints as the engine's exits, all but `lifted`.
  void placeExits(std::optional<std::uint32_t> lifted = std::nullopt,
                  std::optional<std::uint32_t> extra = std::nullopt);
  // A stop before an instruction inside the block being charged: only what ran of it counts.
  void chargeOnlyWhatRan();
  void updateWatchHooks();
  void flushTranslations();
  [[nodiscard]] BlockShape shapeAt(std::uint32_t address, std::uint32_t bytes) const;

  // time: the cycle count since power-on turned into nanoseconds at the clock in force
  void chargeCycles(std::uint64_t cycles) { cycles_ += cycles; }
  void updateClock();
  void updateStopCycle();
  [[nodiscard]] std::uint64_t cycleAt(Nanos time) const;

  void writeReg(int id, std::uint32_t value);
  [[nodiscard]] std::uint32_t readReg(int id) const;
  [[nodiscard]] std::uint8_t* hostAddress(std::uint32_t address, std::uint32_t bytes);
  [[nodiscard]] const std::uint8_t* hostAddress(std::uint32_t address, std::uint32_t bytes) const;
  [[nodiscard]] std::uint32_t halfword(std::uint32_t address) const;  // 0 outside flash and SRAM

  Bus& bus_;
  uc_struct* uc_ = nullptr;
  std::vector<std::uint8_t> flash_;
  std::vector<std::uint8_t> sram_;
  std::vector<CachedBlock> flashBlocks_;  // by halfword of flash
  CachedBlock outsideFlash_;
  std::vector<Region> regions_;  // the bus's windows, for the MMIO callbacks

  CoreClock clock_;
  std::uint64_t cycles_ = 0;
  std::uint64_t epochCycles_ = 0;  // the clock last changed at this cycle
  Nanos epochNanos_ = 0;           // and at this time
  std::uint64_t stopCycle_ = 0;    // the next event or the deadline
  Nanos deadline_ = 0;

  // the block unicorn is running: charged when the next one starts or the run stops
  std::uint32_t blockStart_ = 0;
  std::uint32_t blockEnd_ = 0;
  std::uint32_t previousBlockEnd_ = 0;  // the block before it ended here: whether it was jumped to
  std::uint64_t blockCycles_ = 0;
  std::uint64_t blockInstructions_ = 0;
  BlockEffects blockEffects_{false, false, false};
  // the stack pointer is read again only once a block may have lowered it
  bool stackMayBeLower_ = true;

  // loop passes that repeat (core_repeats.cpp)
  bool skipRepeats_ = true;
  std::uint64_t storeBlocks_ = 0;  // blocks run that may have stored
  std::uint64_t coreChanges_ = 0;  // exceptions, sleeps, slices, debugger writes
  std::array<LoopMark, 16> marks_{};
  std::array<std::uint32_t, 16> markAddresses_{};  // each mark's address, for a quick search
  std::size_t nextMark_ = 0;
  std::size_t lastMark_ = 0;           // the one found last
  std::uint64_t maskWriteBlocks_ = 0;  // blocks run that may have written a mask register
  struct MaskCache {
    bool valid = false;
    std::uint64_t maskWriteBlocks = 0;  // as it was when the values were read
    MaskValues values{};
  } masks_;

  // a debugger's (core_debug.cpp)
  DebugClient* debugger_ = nullptr;
  std::set<std::uint32_t> breakpoints_;  // the engine's exits
  bool exitsOn_ = false;
  std::vector<Watch> watches_;
  std::size_t watchWriteHook_ = 0;  // the engine's hooks while watchpoints are set; 0: none
  std::size_t watchReadHook_ = 0;
  std::optional<DebugStop> debugStop_;       // to report before the core runs on
  std::optional<DebugStop> pendingWatch_;    // an access hit a watchpoint: stop as the next block starts
  std::optional<std::uint32_t> resumeFrom_;  // a breakpoint here lets the first pass through
  bool stoppedForDebugger_ = false;
  bool stepping_ = false;
  // A step's run stops at the start of any block after its first: a branch has
  // ended the instruction, even one back to itself.
  bool runningOneInstruction_ = false;
  bool stepBlockStarted_ = false;
  bool faultReported_ = false;
  std::function<void()> alsoReset_;

  std::optional<std::uint32_t> breakpoint_;
  bool reachedBreakpoint_ = false;
  bool leavingBreakpoint_ = false;
  bool stopRequested_ = false;
  bool recheck_ = false;            // an access may have pended an exception or moved an event
  bool waitingForPrimask_ = false;  // an exception is held back only by PRIMASK
  bool exceptionReturnPending_ = false;
  std::optional<std::uint32_t> unexpectedInterrupt_;
  std::optional<std::string> accessFault_;
  bool sleeping_ = false;
  int ipsr_ = 0;
  std::optional<std::string> haltReason_;
  CoreStats stats_;
};

}  // namespace vchip::emu
