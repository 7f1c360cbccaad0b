// Fuzz target: the radio driver's receive path on the beacon's board, on the
// virtual chip through the real HAL, against the RFM69 model on its SPI bus: any
// FIFO contents and length, any RegIrqFlags2 bits stuck, a module that never
// reports ModeReady or PacketSent or does not answer at all, any buffer size the
// caller passes, and bus faults for windows of time (the bus stalling, bits from
// the module inverted or a bit late, the module silent). Packets come straight from
// the chip, or are caught while the beacon listens before talking on a jammed
// channel and handed out afterwards.
//
// Checks: the driver never writes past the caller's buffer (the sanitizers), hands
// out no more bytes than asked for, and away from bus faults those bytes are the
// FIFO's in order (a FIFO read empty gives zeros); every call returns within its
// time bound, a stall's length added; the module notes no misuse of its bus but
// the frames a stall cuts.
#include <algorithm>
#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "bus_faults.h"
#include "devices/rfm69_model.h"
#include "devices/rfm69_registers.h"
#include "digitalBeacon.h"
#include "fuzz_check.h"
#include "fuzz_input.h"
#include "main.h"
#include "radio/radio_medium.h"
#include "rfm69.h"
#include "vchip/mcu.h"

namespace {

using vchip::milliseconds;
using vchip::Nanos;

constexpr std::size_t kFifoBytes = kit::rfm69::Fifo::kCapacity;
constexpr int kMostOperations = 8;
constexpr std::uint8_t kFaultBytes = 192;  // fault bytes from here on start a bus fault
// The waits in each call: mode changes (100 ms each), listening (500 ms plus a
// fresh reading), the sent packet (100 ms); the bus bytes come on top.
constexpr Nanos kReceiveBound = milliseconds(150);
constexpr Nanos kSendBound = milliseconds(1000);
// Past a stall, the transfers caught in it each wait out their 100 ms.
constexpr Nanos kStallSlack = milliseconds(500);
constexpr Nanos kRunLimit = vchip::seconds(120);

kit::Rfm69Faults faultsFrom(std::uint8_t bits) {
  constexpr std::array<std::uint8_t, 5> kStuckChoices = {
      kit::rfm69::kIrqFlags2FifoNotEmpty, kit::rfm69::kIrqFlags2PayloadReady, kit::rfm69::kIrqFlags2CrcOk,
      kit::rfm69::kIrqFlags2FifoFull, kit::rfm69::kIrqFlags2FifoOverrun};
  kit::Rfm69Faults faults;
  faults.modeNeverReady = (bits & 0x01U) != 0U;
  faults.packetNeverSent = (bits & 0x02U) != 0U;
  faults.dead = (bits & 0x0CU) == 0x0CU;
  for (std::size_t i = 0; i < kStuckChoices.size(); ++i) {
    if ((bits & (0x08U << i)) != 0U) {
      faults.irqFlags2Stuck |= kStuckChoices.at(i);
    }
  }
  return faults;
}

struct Operation {
  std::uint8_t kind;  // 0: a packet straight from the chip, 1: caught while listening, 2: none
  std::size_t asked;
  std::uint8_t rssiValue;
  bool crcOk;
  std::vector<std::uint8_t> fifo;
  std::optional<std::uint8_t> faultKind;  // a bus fault from the operation's start
  std::uint8_t faultLength = 0;
};

std::vector<Operation> operationsFrom(fuzz::Input& input) {
  std::vector<Operation> operations;
  for (int i = 0; i < kMostOperations && !input.empty(); ++i) {
    Operation op{};
    op.kind = input.byte() % 3U;
    op.asked = input.byte();
    op.rssiValue = input.byte();
    op.crcOk = input.flag();
    op.fifo = input.bytes(input.byte() % (kFifoBytes + 5U));
    const std::uint8_t fault = input.byte();
    if (fault >= kFaultBytes) {
      op.faultKind = fault;
      op.faultLength = input.byte();
    }
    operations.push_back(std::move(op));
  }
  return operations;
}

void checkCount(int count, std::size_t asked) {
  if (count < 0 || static_cast<std::size_t>(count) > asked) {
    fuzz::fail("receive handed out " + std::to_string(count) + " bytes for a buffer of " + std::to_string(asked));
  }
}

// The bytes a reader of the FIFO gets: what it holds, then zeros.
void checkContents(const char* out, int count, const std::vector<std::uint8_t>& fifo) {
  for (int i = 0; i < count; ++i) {
    const auto index = static_cast<std::size_t>(i);
    const std::uint8_t expected = index < fifo.size() && index < kFifoBytes ? fifo[index] : 0U;
    if (static_cast<std::uint8_t>(out[i]) != expected) {  // NOLINT(cppcoreguidelines-pro-bounds-pointer-arithmetic)
      fuzz::fail("byte " + std::to_string(i) + " differs from the FIFO's");
    }
  }
}

class Run {
 public:
  Run(std::uint8_t faultBits, std::vector<Operation> operations)
      : faults_(faultsFrom(faultBits)), operations_(std::move(operations)) {}

  void operator()() {
    HAL_Init();
    SystemClock_Config();
    MX_GPIO_Init();
    MX_SPI1_Init();
    digitalBeaconInit(&hspi1);
    radio_.setFaults(faults_);
    for (const Operation& op : operations_) {
      perform(op);
    }
    // A stall cuts frames, and the module may get a packet short of its bytes; bits read
    // wrong may be written back into its set-up: it says so.
    const bool readsWrong = std::any_of(windows_.begin(), windows_.end(), [](const fuzz::FaultWindow& w) {
      return w.fault != fuzz::BusFault::RadioDead && w.fault != fuzz::BusFault::FlagsStuck;
    });
    for (const vchip::Diagnostics::Entry& entry : chip_.diagnostics().entries()) {
      const bool cutFrame = entry.message.find("raised after") != std::string::npos;
      const bool wrongSetUp = readsWrong && entry.message.rfind("RFM69 'radio':", 0) == 0;
      if (!cutFrame && !wrongSetUp) {
        fuzz::fail("the chip noted: " + entry.message);
      }
    }
  }

  vchip::Mcu& chip() { return chip_; }

 private:
  // A stall's window as far as it overlaps [from, until), or none.
  [[nodiscard]] Nanos stallOverlap(Nanos from, Nanos until) const {
    Nanos overlap = 0;
    for (const fuzz::FaultWindow& window : windows_) {
      if (window.fault == fuzz::BusFault::RadioStall && window.from < until && window.until > from) {
        overlap += std::min(window.until, until) - std::max(window.from, from);
      }
    }
    return overlap;
  }
  [[nodiscard]] bool wireFaultNear(Nanos from, Nanos until) const {
    return std::any_of(windows_.begin(), windows_.end(),
                       [&](const fuzz::FaultWindow& w) { return w.from < until && w.until > from; });
  }

  void checkBound(Nanos start, Nanos bound, const char* what) {
    const Nanos took = chip_.now() - start;
    const Nanos stalled = stallOverlap(start, chip_.now());
    if (took > bound + stalled + (stalled > 0 ? kStallSlack : 0)) {
      fuzz::fail(std::string(what) + " took " + std::to_string(took / 1000U) + " us");
    }
  }

  void perform(const Operation& op) {
    if (op.faultKind) {
      fuzz::FaultWindow window = fuzz::faultFrom(*op.faultKind, op.faultLength, chip_.now());
      if (window.fault == fuzz::BusFault::DisplayStall) {
        window.fault = fuzz::BusFault::RadioStall;  // the beacon has its radio alone
      }
      fuzz::schedule(window, chip_, radio_, faults_);
      windows_.push_back(window);
    }
    auto out = std::make_unique<char[]>(op.asked);  // exactly the size the caller claims
    // What the FIFO holds for this receive; the check is left out where stuck flags
    // let the driver read the FIFO again after the packet, over what it had caught.
    std::vector<std::uint8_t> inFifo;
    bool contentsKnown = true;
    const Nanos opStart = chip_.now();
    if (op.kind == 0U) {
      // Receive mode first, then a packet as the packet engine leaves it.
      const Nanos start = chip_.now();
      rfm69_receive(&rfm69, out.get(), static_cast<unsigned int>(op.asked));
      checkBound(start, kReceiveBound, "entering receive mode");
      if (radio_.deliverPacket(op.fifo, op.rssiValue, op.crcOk)) {
        inFifo = op.fifo;
      }
    } else if (op.kind == 1U) {
      // A busy channel while the beacon listens before talking, for 10 to 73 ms; the
      // packet arrives meanwhile.
      const Nanos start = chip_.now();
      medium_.jam(start, start + milliseconds(10 + (op.rssiValue % 64U)), -40.0);
      chip_.at(start + milliseconds(5 + (op.rssiValue % 64U)),
               [this, &op] { radio_.deliverPacket(op.fifo, op.rssiValue, op.crcOk); });
      digitalBeaconSend("GROUND");
      checkBound(start, kSendBound, "a send");
      HAL_Delay(100);  // the jamming and any late delivery are over
      inFifo = op.fifo;
      contentsKnown = faults_.irqFlags2Stuck == 0U;
    }
    const Nanos start = chip_.now();
    const int count = rfm69_receive(&rfm69, out.get(), static_cast<unsigned int>(op.asked));
    checkBound(start, kReceiveBound, "a receive");
    checkCount(count, op.asked);
    if (contentsKnown && !wireFaultNear(opStart, chip_.now())) {
      checkContents(out.get(), count, inFifo);
    }
    if (faults_.dead && count != 0) {
      fuzz::fail("a module that does not answer gave a packet");
    }
  }

  kit::RadioMedium medium_{1};
  vchip::Mcu chip_;  // the beacon's board: no crystal
  kit::Rfm69Model radio_{chip_, medium_, "radio", kit::Rfm69Wiring{1, vchip::pa(4), vchip::pb(1)}};
  kit::Rfm69Faults faults_;
  std::vector<Operation> operations_;
  std::vector<fuzz::FaultWindow> windows_;
};

}  // namespace

// NOLINTNEXTLINE(readability-identifier-naming): libFuzzer's entry point
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::Input input(data, size);
  const std::uint8_t faultBits = input.byte();
  Run run(faultBits, operationsFrom(input));
  fuzz::prepare(run.chip());
  run.chip().boot([&run] { run(); });
  while (!run.chip().firmwareReturned()) {
    if (run.chip().now() > kRunLimit) {
      fuzz::fail("the operations did not end within 120 s");
    }
    run.chip().runFor(milliseconds(100));
  }
  return 0;
}
