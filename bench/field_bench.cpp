// A field of 1 to 32 beacons around one locator (host builds): per beacon, the
// packets it sent, the sends its listen-before-talk deferred and for how long, the
// packets lost at the locator to collisions (the medium's own tally) and those the
// locator's radio took; per field, the channel's use beside what pure ALOHA and
// non-persistent CSMA expect for the beacons' air time and listening time, and
// the host's cost. --data=PATH writes the figures for the plot (bench/field_plot.gp).
// Figures only; nothing here passes or fails.
#include <getopt.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iomanip>
#include <iostream>
#include <span>
#include <sstream>
#include <string>
#include <vector>

#include "channel_models.h"
#include "field_run.h"

namespace {

using vchip::Nanos;

// The first size must stay 1, because main takes the lone beacon's figures from the first field.
// kSpeedCheck must be among the sizes, or the closing speed line is not printed.
constexpr std::array<std::size_t, 7> kFieldSizes{1, 2, 4, 8, 16, 20, 32};
constexpr std::size_t kSpeedCheck = 20;  // the field that must run at 20 times real time
// One signal reading's sample at the kit's receiver settings: what a reading shows
// is up to this old when the firmware takes it.
constexpr double kRssiSampleMs = 0.2;

// The defaults are written out again in the help text of optionsFrom, so the two must change
// together.
struct Options {
  std::uint64_t seed = 27;
  int seconds = 60;
  std::string data;
};

// Returns only when the whole command line is valid. Otherwise the program ends here, with status
// 0 after --help and 2 after a mistake.
Options optionsFrom(int argc, char** argv) {
  const std::span<char*> args(argv, static_cast<std::size_t>(argc));
  const std::string help = std::string("usage: ") + args[0] +
                           " [--seed=N] [--seconds=N] [--data=PATH]\n"
                           "  --seed=N     seed of the beacons' places, switch-on moments and fading (default 27)\n"
                           "  --seconds=N  virtual seconds measured per field, 10 to 180 (default 60)\n"
                           "  --data=PATH  write the figures for bench/field_plot.gp there\n";
  // The letters are only the values getopt_long returns, since the empty short-option string in
  // the call below accepts no -s or -t. The entry of zeros marks the table's end.
  const std::array<option, 5> options{{{"seed", required_argument, nullptr, 's'},
                                       {"seconds", required_argument, nullptr, 't'},
                                       {"data", required_argument, nullptr, 'd'},
                                       {"help", no_argument, nullptr, 'h'},
                                       {nullptr, 0, nullptr, 0}}};
  // Does not return, so the callers below need no path of their own for a bad value.
  const auto usage = [&help](std::ostream& to, int status) {
    to << help;
    std::exit(status);  // NOLINT(concurrency-mt-unsafe): a single-threaded program's start
  };
  // Takes the text only if all of it is a number within the bounds, both included. With "60s" the
  // conversion stops at the s and *end is not the terminator; with an empty text, end never moves
  // from the start. Both are refused.
  const auto whole = [&](const char* text, unsigned long long low, unsigned long long high) {
    char* end = nullptr;
    const unsigned long long value = std::strtoull(text, &end, 10);
    if (end == text || *end != '\0' || value < low || value > high) {
      std::cerr << args[0] << ": '" << text << "' is not a whole number from " << low << " to " << high << "\n";
      usage(std::cerr, 2);
    }
    return value;
  };
  Options chosen;
  for (int opt = 0; (opt = getopt_long(argc, argv, "", options.data(), nullptr)) != -1;) {
    if (opt == 's') {
      chosen.seed = whole(optarg, 0, ~0ULL);
    } else if (opt == 't') {
      // The upper bound of 180 also keeps the conversion to int free of loss.
      chosen.seconds = static_cast<int>(whole(optarg, 10, 180));
    } else if (opt == 'd') {
      chosen.data = optarg;
    } else {
      usage(opt == 'h' ? std::cout : std::cerr, opt == 'h' ? 0 : 2);
    }
  }
  if (optind != argc) {
    usage(std::cerr, 2);
  }
  return chosen;
}

// Both sides become doubles before the division, as whole nanoseconds would divide to 0 for any
// part smaller than the whole.
double share(Nanos part, Nanos whole) { return static_cast<double>(part) / static_cast<double>(whole); }
double ms(Nanos time) { return static_cast<double>(time) / 1e6; }

// The field's sums over its beacons.
struct Totals {
  std::uint64_t sent = 0, deferred = 0, listened = 0, heard = 0, collided = 0, taken = 0;
  Nanos deferredFor = 0, listenToTalk = 0, airTime = 0, takenAirTime = 0;
};

// Summing the counts before any ratio is formed weighs each beacon by its packets. If 1 of 10 and
// 9 of 30 sends were deferred, the field shows 10 of 40, or 25 %, not the 20 % that averaging the
// two percentages would give.
Totals totalsOf(const bench::FieldFigures& field) {
  Totals t;
  for (const bench::BeaconFigures& b : field.beacons) {
    t.sent += b.sent;
    t.deferred += b.deferred;
    t.listened += b.listened;
    t.heard += b.heard;
    t.collided += b.collided;
    t.taken += b.taken;
    t.deferredFor += b.deferredFor;
    t.listenToTalk += b.listenToTalk;
    t.airTime += b.airTime;
    t.takenAirTime += b.takenAirTime;
  }
  return t;
}

void printBeacons(const bench::FieldFigures& field) {
  std::printf(
      "\n%zu beacons: beacon, distance m, bearing, switched on s, sent, deferred (mean ms), lost to "
      "collisions at the locator (of heard), taken by the locator\n",
      field.beacons.size());
  for (const bench::BeaconFigures& b : field.beacons) {
    // A beacon that never deferred shows a mean of 0 instead of a division by zero.
    const double meanDeferral = b.deferred > 0 ? ms(b.deferredFor) / static_cast<double>(b.deferred) : 0.0;
    std::printf("  %-9s %5.0f %5.0f %6.2f %6llu %6llu (%6.1f) %6llu (%6llu) %6llu\n", b.name.c_str(), b.distanceM,
                b.bearingDeg, ms(b.powerOnAt) / 1e3, static_cast<unsigned long long>(b.sent),
                static_cast<unsigned long long>(b.deferred), meanDeferral, static_cast<unsigned long long>(b.collided),
                static_cast<unsigned long long>(b.heard), static_cast<unsigned long long>(b.taken));
  }
}

}  // namespace

// Runs the fields one after another, smallest first, and keeps all their figures, because the
// table's expectations rest on the one-beacon field. The table and the plot data are then built in
// one pass over the fields, the data file is written if asked for, and the speed line comes last.
int main(int argc, char** argv) {
  const Options options = optionsFrom(argc, argv);
  const Nanos window = vchip::seconds(static_cast<Nanos>(options.seconds));
  kit::HostImages images;
  std::vector<bench::FieldFigures> fields;
  for (const std::size_t beacons : kFieldSizes) {
    fields.push_back(bench::runField(images, bench::FieldLayout{.seed = options.seed, .beacons = beacons}, window));
    printBeacons(fields.back());
  }

  // What one beacon alone offers the channel, and how long it takes from listening to talking.
  const Totals alone = totalsOf(fields.front());
  // The load G that one beacon adds, as a fraction of the window. A beacon on the air for 1.2 s of
  // 60 s offers 0.02, so twenty of them offer 0.4.
  const double perBeacon = share(alone.airTime, window);
  const double frameMs = ms(alone.airTime) / static_cast<double>(alone.sent);
  // The mean time from the last reading to the frame, over the sends that listened. The sample's
  // age is added because a frame that began during the sample may not show in the reading.
  const double listeningMs = (ms(alone.listenToTalk) / static_cast<double>(alone.listened)) + kRssiSampleMs;
  // The model wants this time in air times: 1 ms of listening before a 20 ms frame gives 0.05.
  const double vulnerable = listeningMs / frameMs;
  std::printf(
      "\nseed %llu, %d virtual s per field after a %.0f s switch-on; one beacon alone: %.1f %% of the channel, "
      "%.2f ms per frame, %.2f ms from its reading to its frame\n",
      static_cast<unsigned long long>(options.seed), options.seconds, ms(bench::FieldLayout{}.switchOnSpread) / 1e3,
      100.0 * perBeacon, frameMs, listeningMs);
  std::printf(
      "\n| beacons | sent per beacon per min | deferred | mean deferral | lost to collisions | taken per beacon "
      "per min | channel on air | channel delivered | ALOHA expects | CSMA expects | host ms per virtual s | "
      "per beacon | x real time |\n");
  std::printf("|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|\n");
  std::ostringstream data;
  data << std::fixed << std::setprecision(5) << "# beacons\toffered\ton_air\tdelivered\taloha\tcsma\n";
  const double perMinute = 60.0 / static_cast<double>(options.seconds);
  for (const bench::FieldFigures& field : fields) {
    const Totals t = totalsOf(field);
    const auto n = static_cast<double>(field.beacons.size());
    // The load is scaled up from the lone beacon, not taken from this field's own air time, which
    // deferrals have already changed.
    const double offered = n * perBeacon;
    const double hostMsPerSecond = field.hostSeconds * 1e3 / static_cast<double>(options.seconds);
    // The channel's time on air adds up each beacon's frames, so overlapping frames count twice
    // and the sum can pass 100 %. The delivered share holds only frames the locator took, which is
    // what the two models predict.
    std::printf(
        "| %zu | %.0f | %.1f %% | %.0f ms | %.1f %% | %.0f | %.1f %% | %.1f %% | %.1f %% | %.1f %% | %.1f | %.2f | "
        "%.1f |\n",
        field.beacons.size(), static_cast<double>(t.sent) * perMinute / n,
        100.0 * static_cast<double>(t.deferred) / static_cast<double>(t.sent),
        t.deferred > 0 ? ms(t.deferredFor) / static_cast<double>(t.deferred) : 0.0,
        100.0 * static_cast<double>(t.collided) / static_cast<double>(t.heard),
        static_cast<double>(t.taken) * perMinute / n, 100.0 * share(t.airTime, window),
        100.0 * share(t.takenAirTime, window), 100.0 * bench::alohaThroughput(offered),
        100.0 * bench::csmaThroughput(offered, vulnerable), hostMsPerSecond, hostMsPerSecond / n,
        static_cast<double>(options.seconds) / field.hostSeconds);
    // The file holds fractions of 1 where the table shows percent.
    data << field.beacons.size() << '\t' << offered << '\t' << share(t.airTime, window) << '\t'
         << share(t.takenAirTime, window) << '\t' << bench::alohaThroughput(offered) << '\t'
         << bench::csmaThroughput(offered, vulnerable) << '\n';
  }
  // The expectations as curves over the field's size, for the plot: 1 to 40 beacons in quarters.
  data << "\n\n# beacons\toffered\taloha\tcsma\n";
  constexpr int kQuarters = 160;
  // Counting in whole quarters keeps each step exact: 4 gives 1 beacon, 128 gives 32 and 160 gives
  // 40, so the curves have a point at each measured field size.
  for (int quarter = 4; quarter <= kQuarters; ++quarter) {
    const double n = quarter / 4.0;
    data << n << '\t' << n * perBeacon << '\t' << bench::alohaThroughput(n * perBeacon) << '\t'
         << bench::csmaThroughput(n * perBeacon, vulnerable) << '\n';
  }
  if (!options.data.empty()) {
    // A file that cannot be opened leaves the stream failed and the write without effect, so the
    // one check after it covers both. The table is already printed by then.
    std::ofstream file(options.data);
    file << data.str();
    if (!file) {
      std::cerr << "field_bench: cannot write " << options.data << "\n";
      return 2;
    }
  }
  for (const bench::FieldFigures& field : fields) {
    if (field.beacons.size() == kSpeedCheck) {
      std::printf("\n%zu beacons and one locator: %.1f times real time on one core (%d virtual s in %.2f s)\n",
                  kSpeedCheck, static_cast<double>(options.seconds) / field.hostSeconds, options.seconds,
                  field.hostSeconds);
    }
  }
  return 0;
}
