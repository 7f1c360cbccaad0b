/*
 * Turns the pin changes, SPI transactions and faults that a chip has recorded into text. chipTrace
 * writes each kind in full, one after another. boundaryLog merges them into events sorted by time
 * and gathers transactions into a Run, which is written once an event comes that does not continue
 * it. Runs and events point at the chip's own transaction records, so the chip must not run on
 * while a log is being made.
 */
#include "chip_trace.h"

#include <algorithm>
#include <cstdint>
#include <iomanip>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <tuple>
#include <vector>

namespace test {

namespace {

using Bytes = std::vector<std::uint8_t>;

void writeBytes(std::ostream& out, const Bytes& bytes) {
  for (const std::uint8_t byte : bytes) {
    // The width holds for one output only and is set again for each byte; the cast keeps the byte
    // from being printed as a character. Returning to decimal matters because times and counts go
    // to the same stream.
    out << ' ' << std::hex << std::setw(2) << std::setfill('0') << static_cast<int>(byte) << std::dec;
  }
}

constexpr std::size_t kLongList = 16;   // bytes; longer lists are written as their change
constexpr vchip::Nanos kPaceSlack = 1;  // the ns a steady loop's times round by

// Writes byte lists, each long one as its change from the previous one of its length
// on the same chip select and direction.
class ByteLists {
 public:
  void write(std::ostream& out, vchip::Pin chipSelect, bool mosi, const Bytes& bytes) {
    if (bytes.size() <= kLongList) {
      writeBytes(out, bytes);
      return;
    }
    // Stores the list only if its key is new; otherwise `before` points at the previous list of
    // that length, still unchanged.
    const auto [before, first] = last_.try_emplace(Key{chipSelect.index(), mosi, bytes.size()}, bytes);
    if (first) {
      writeBytes(out, bytes);
      return;
    }
    out << ' ' << bytes.size() << " bytes as before";
    const char* joint = " but";
    for (std::size_t i = 0; i < bytes.size();) {
      if (bytes[i] == before->second[i]) {
        ++i;
        continue;
      }
      // If bytes 1 and 2 of 17 became 0a and 0b and byte 5 became ff, the line reads "17 bytes as
      // before but @1 0a 0b, @5 ff". An unchanged list ends after "before".
      out << joint << " @" << i;
      joint = ",";
      for (; i < bytes.size() && bytes[i] != before->second[i]; ++i) {
        writeBytes(out, Bytes{bytes[i]});
      }
    }
    // The next list is compared with this one, not with the first, so the order of the write calls
    // shapes the text.
    before->second = bytes;
  }

 private:
  using Key = std::tuple<int, bool, std::size_t>;
  std::map<Key, Bytes> last_;
};

// Holds either a transaction, still to be merged into a run, or a finished line.
struct Event {
  vchip::Nanos time = 0;
  int bus = 0;  // for a transaction; 0 for a line already written
  const vchip::SpiTransaction* transaction = nullptr;
  std::string line;
};

bool sameBytes(const vchip::SpiTransaction& a, const vchip::SpiTransaction& b) {
  return a.chipSelect == b.chipSelect && a.mosi == b.mosi && a.miso == b.miso;
}

bool near(vchip::Nanos a, vchip::Nanos b) { return (a > b ? a - b : b - a) <= kPaceSlack; }

// Identical transactions one after another, each as long as the first and at the pace
// of the first two.
class Run {
 public:
  Run(int bus, const vchip::SpiTransaction& first) : bus_(bus), first_(&first), last_(&first) {}

  bool extend(int bus, const vchip::SpiTransaction& next) {
    // The second transaction has no pace to match and sets it. After starts at 0, 1000 and 2000,
    // one at 3002 is 2 ns off and begins a new run. Measuring from the last start keeps rounding
    // from adding up.
    if (bus != bus_ || !sameBytes(*first_, next) || !near(next.end - next.begin, first_->end - first_->begin) ||
        (count_ > 1 && !near(next.begin - last_->begin, pace_))) {
      return false;
    }
    pace_ = count_ == 1 ? next.begin - first_->begin : pace_;
    last_ = &next;
    ++count_;
    return true;
  }

  void write(std::ostream& out, ByteLists& lists) const {
    out << first_->begin << " spi" << bus_ << ' ' << first_->chipSelect.name() << " to " << first_->end << " mosi";
    // The first transaction's bytes stand for the whole run, as extend() admits only equal ones.
    lists.write(out, first_->chipSelect, true, first_->mosi);
    out << " miso";
    lists.write(out, first_->chipSelect, false, first_->miso);
    if (count_ > 1) {
      out << ", " << count_ << " times to " << last_->end;
    }
    out << '\n';
  }

 private:
  int bus_;
  const vchip::SpiTransaction* first_;
  const vchip::SpiTransaction* last_;
  int count_ = 1;
  vchip::Nanos pace_ = 0;
};

}  // namespace

std::string chipTrace(vchip::Mcu& mcu) {
  std::ostringstream out;
  for (const vchip::PinChange& change : mcu.gpio().history()) {
    out << change.time << " pin " << change.pin.name() << '=' << change.level << '\n';
  }
  for (int bus = 1; bus <= 2; ++bus) {
    for (const vchip::SpiTransaction& t : mcu.spi(bus).transactions()) {
      out << t.begin << " spi" << bus << ' ' << t.chipSelect.name() << " to " << t.end << " mosi";
      writeBytes(out, t.mosi);
      out << " miso";
      writeBytes(out, t.miso);
      for (const vchip::SpiFrameStart& start : t.frameStarts) {  // kept only while a bus is told to
        out << ' ' << start.time;
      }
      out << '\n';
    }
  }
  for (const auto& entry : mcu.diagnostics().entries()) {
    out << entry.time << " fault " << entry.message << '\n';
  }
  return out.str();
}

std::string boundaryLog(vchip::Mcu& mcu) {
  std::vector<Event> events;
  std::set<std::tuple<vchip::Nanos, int, bool>> framingEdges;  // a select's fall and rise
  for (int bus = 1; bus <= 2; ++bus) {
    for (const vchip::SpiTransaction& t : mcu.spi(bus).transactions()) {
      events.push_back(Event{t.begin, bus, &t, {}});
      framingEdges.emplace(t.begin, t.chipSelect.index(), false);
      framingEdges.emplace(t.end, t.chipSelect.index(), true);
    }
  }
  for (const vchip::PinChange& change : mcu.gpio().history()) {
    // Drops a change only if time, pin and level all match a transaction's edge. Left in, these
    // edges would fall between transactions and end every run after one.
    if (!framingEdges.contains({change.time, change.pin.index(), change.level})) {
      std::ostringstream line;
      line << change.time << " pin " << change.pin.name() << '=' << change.level << '\n';
      events.push_back(Event{change.time, 0, nullptr, line.str()});
    }
  }
  for (const auto& entry : mcu.diagnostics().entries()) {
    events.push_back(Event{entry.time, 0, nullptr, std::to_string(entry.time) + " fault " + entry.message + '\n'});
  }
  // Stable, so events at the same time keep the order they were added in: bus 1, bus 2, pins,
  // faults.
  std::stable_sort(events.begin(), events.end(), [](const Event& a, const Event& b) { return a.time < b.time; });

  std::ostringstream out;
  ByteLists lists;
  std::optional<Run> run;
  for (const Event& event : events) {
    if (event.transaction != nullptr && run && run->extend(event.bus, *event.transaction)) {
      continue;
    }
    // The run is written before the event that ended it, which keeps the log ordered by start
    // times. A transaction on the other bus ends it too.
    if (run) {
      run->write(out, lists);
      run.reset();
    }
    if (event.transaction != nullptr) {
      run.emplace(event.bus, *event.transaction);
    } else {
      out << event.line;
    }
  }
  // No later event closes the last run, so it is written here.
  if (run) {
    run->write(out, lists);
  }
  return out.str();
}

}  // namespace test
