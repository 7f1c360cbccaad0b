// The boards' waveforms: sigrok's SPI decoder, reading the VCD of a short flight,
// gives exactly the bytes of the chip's own transaction log on the locator's radio
// and display buses, for its host build and its chip image; and the choice of
// signals, with a selection that names none refused.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "shell_command.h"
#include "waves/wave_recorder.h"
#include "world/board_images.h"
#include "world/scenario_run.h"

namespace {

using namespace kit;

// Boot, the title, the radio set up, the first packets and screens of the digital mode.
constexpr const char* kFlight = "seed 1\n0s distance 20\n2.6s frame end\n";

// Each bus's bytes as the locator's chip logged them, with the bus's mode.
struct BusLog {
  std::vector<std::uint8_t> mosi;
  std::vector<std::uint8_t> miso;
  SpiFormat format;
};

class Collector final : public SignalSink {
 public:
  std::array<BusLog, 2> buses;
  void pinChanged(Pin /*pin*/, bool /*level*/, Nanos /*time*/) override {}
  void spiTransaction(int bus, const vchip::SpiTransaction& t) override {
    BusLog& log = buses.at(static_cast<std::size_t>(bus - 1));
    log.mosi.insert(log.mosi.end(), t.mosi.begin(), t.mosi.end());
    log.miso.insert(log.miso.end(), t.miso.begin(), t.miso.end());
    log.format = t.format;
  }
  void toldUntil(Nanos /*time*/) override {}
};

// The locator's signals go to the collector.
class Collecting final : public BoardMaker {
 public:
  Collecting(BoardMaker& boards, Collector& collector) : boards_(boards), collector_(collector) {}
  BoardPtr<Beacon> beacon(const BoardSetup& setup) override { return boards_.beacon(setup); }
  BoardPtr<Locator> locator(const BoardSetup& setup) override {
    BoardPtr<Locator> board = boards_.locator(setup);
    board->recordSignals(&collector_);
    return board;
  }

 private:
  BoardMaker& boards_;
  Collector& collector_;
};

Scenario flight() { return std::get<Scenario>(parseScenario(kFlight)); }

std::vector<std::uint8_t> decoded(const std::string& vcd, const std::string& bus, const SpiFormat& format,
                                  const char* line) {
  const std::string command =
      "sigrok-cli -I vcd:compress=1000 -i " + kit_test::shellQuoted(vcd) + " -P spi:clk=locator_" + bus +
      "_sck:mosi=locator_" + bus + "_mosi:miso=locator_" + bus + "_miso:cs=locator_" + bus +
      "_cs:cpol=" + (format.clockIdleHigh ? "1" : "0") + ":cpha=" + (format.secondEdge ? "1" : "0") +
      ":bitorder=" + (format.lsbFirst ? "lsb" : "msb") + "-first:wordsize=8 -A spi=" + line + "-data";
  const kit_test::CommandResult result = kit_test::runShell(command);
  EXPECT_EQ(result.status, 0) << command << "\n" << result.output;
  std::vector<std::uint8_t> bytes;
  std::istringstream lines(result.output);
  for (std::string text; std::getline(lines, text);) {
    bytes.push_back(static_cast<std::uint8_t>(std::stoul(text.substr(text.find(':') + 1), nullptr, 16)));
  }
  return bytes;
}

class WavesTest : public ::testing::TestWithParam<bool> {};

TEST_P(WavesTest, DecodeToTheBytesOfTheChipsTransactionLog) {
  HostImages images;
  if (GetParam()) {
    images.useChipImages({}, locatorChipImage());
  }
  const std::filesystem::path dir = kit_test::scratchDirectory(GetParam() ? "waves_image" : "waves_host");
  // A file for each bus, so that the decoder of one does not wade through the other.
  const auto record = [&images, &dir](const std::string& bus) {
    std::string vcd = (dir / (bus + ".vcd")).string();
    std::ofstream file(vcd);
    WaveRecorder waves(images, file, "locator." + bus);
    EXPECT_TRUE(runScenario(waves, flight(), ScenarioSettings{}).passed());
    waves.finish();
    return vcd;
  };
  Collector collector;
  Collecting collecting(images, collector);
  ASSERT_TRUE(runScenario(collecting, flight(), ScenarioSettings{}).passed());

  for (const auto& [bus, log] : {std::pair{"radio", collector.buses[0]}, std::pair{"display", collector.buses[1]}}) {
    ASSERT_GT(log.mosi.size(), 100U) << bus;
    const std::string vcd = record(bus);
    EXPECT_EQ(decoded(vcd, bus, log.format, "mosi"), log.mosi) << bus;
    EXPECT_EQ(decoded(vcd, bus, log.format, "miso"), log.miso) << bus;
  }
}

INSTANTIATE_TEST_SUITE_P(Builds, WavesTest, ::testing::Values(false, true),
                         [](const auto& test) { return std::string(test.param ? "ChipImage" : "HostBuild"); });

// The first beacon's LED as its chip drove it: each change, runs of one level joined.
class FirstBeaconsLed final : public BoardMaker, public SignalSink {
 public:
  explicit FirstBeaconsLed(BoardMaker& boards) : boards_(boards) {}
  BoardPtr<Beacon> beacon(const BoardSetup& setup) override {
    BoardPtr<Beacon> board = boards_.beacon(setup);
    if (setup.instance == 0) {
      board->recordSignals(this);
    }
    return board;
  }
  BoardPtr<Locator> locator(const BoardSetup& setup) override { return boards_.locator(setup); }
  void pinChanged(Pin pin, bool level, Nanos time) override {
    if (pin == vchip::pc(13) && (changes.empty() ? level : level != changes.back().second)) {
      changes.emplace_back(time, level);
    }
  }
  void spiTransaction(int /*bus*/, const vchip::SpiTransaction& /*t*/) override {}
  void toldUntil(Nanos /*time*/) override {}

  std::vector<std::pair<Nanos, bool>> changes;

 private:
  BoardMaker& boards_;
};

// In a field of two kits the waveforms are the first beacon's: the second, switched
// on 0.7 s later so that its LED changes while the first's stands at the other
// level, adds no edge.
TEST(WavesOfAField, AreTheFirstBeaconsAlone) {
  const Scenario field =
      std::get<Scenario>(parseScenario("seed 1\nbeacons 2\nbeacon 2 power-on 0.7s\n0s distance 20\n3s frame end\n"));
  HostImages images;
  FirstBeaconsLed first(images);
  ASSERT_TRUE(runScenario(first, field, ScenarioSettings{}).passed());
  ASSERT_GE(first.changes.size(), 4U);

  std::ostringstream vcd;
  {
    WaveRecorder waves(images, vcd, "beacon.led");
    ASSERT_TRUE(runScenario(waves, field, ScenarioSettings{}).passed());
    waves.finish();
  }
  std::vector<std::pair<Nanos, bool>> recorded;
  std::istringstream lines(vcd.str());
  bool dumped = false;
  Nanos time = 0;
  for (std::string line; std::getline(lines, line);) {
    if (line == "$end") {
      dumped = true;  // the initial values end here
    } else if (dumped && line.starts_with('#')) {
      time = std::stoull(line.substr(1));
    } else if (dumped && (line[0] == '0' || line[0] == '1')) {
      const bool level = line[0] == '1';
      if (recorded.empty() ? level : level != recorded.back().second) {
        recorded.emplace_back(time, level);
      }
    }
  }
  EXPECT_EQ(recorded, first.changes);
}

TEST(WaveSelection, NamesBoardsGroupsAndSignals) {
  HostImages images;
  std::ostringstream out;
  const auto declared = [&images, &out](const std::string& selection) {
    out.str("");
    WaveRecorder waves(images, out, selection);
    std::vector<std::string> names;
    std::istringstream lines(out.str());
    for (std::string line; std::getline(lines, line);) {
      if (line.rfind("$var", 0) == 0) {
        std::istringstream words(line);
        std::string word;
        for (int i = 0; i < 5; ++i) {
          words >> word;
        }
        names.push_back(word);
      }
    }
    return names;
  };
  const std::vector<std::string> defaults = declared("");
  EXPECT_NE(std::find(defaults.begin(), defaults.end(), "locator_radio_sck"), defaults.end());
  EXPECT_NE(std::find(defaults.begin(), defaults.end(), "locator_display_cs"), defaults.end());
  EXPECT_EQ(std::find(defaults.begin(), defaults.end(), "locator_display_sck"), defaults.end());
  EXPECT_EQ(std::find(defaults.begin(), defaults.end(), "beacon_radio_sck"), defaults.end());
  EXPECT_EQ(declared("beacon.led, locator.display"),
            (std::vector<std::string>{"beacon_led", "locator_display_cs", "locator_display_dc", "locator_display_reset",
                                      "locator_display_sck", "locator_display_mosi", "locator_display_miso"}));
  EXPECT_EQ(declared("all").size(), 28U);
  EXPECT_THROW(WaveRecorder(images, out, "locator.radio,locator.nothing"), std::invalid_argument);
}

}  // namespace
