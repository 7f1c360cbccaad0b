/*
 * Runs one scenario file from reading to exit status. The text is parsed, the output files are
 * opened, the scenario runs, and only then are the failures, the contact sheet and the summary
 * produced. Mistakes and failed expectations go to `err`, while the summary goes to `out` and,
 * when a frames folder is given, into that folder too. Each stage that fails ends the run with
 * status 2, so a status of 0 or 1 means that all the stages before it succeeded.
 */
#include "headless.h"

#include <algorithm>
#include <chrono>
#include <fstream>
#include <iomanip>
#include <ostream>
#include <sstream>

#include "devices/png_image.h"
#include "world/trace.h"

namespace kit {

namespace {

// With 25 mistakes the first 20 are printed, followed by a line saying that 5 more are not shown.
constexpr std::size_t kMostMistakesShown = 20;
constexpr const char* kContactSheet = "contact_sheet.png";
// Seven frames make rows of three, three and one.
constexpr int kFramesPerSheetRow = 3;

// Nothing means that the file could not be opened; an empty file gives an empty string, which goes
// on to the parser.
std::optional<std::string> contentsOf(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    return std::nullopt;
  }
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// Builds the text once, so that the terminal and summary.txt get the same words. `sheet` is empty
// when no contact sheet was made, and its line is then left out.
std::string summaryOf(const std::filesystem::path& scenario, std::uint64_t seed, const ScenarioResult& result,
                      double hostSeconds, const std::optional<std::filesystem::path>& sheet) {
  std::ostringstream out;
  out << "scenario " << scenario.string() << ", seed " << seed << ": " << secondsText(result.end)
      << " s of virtual time in " << std::fixed << std::setprecision(2) << hostSeconds << " s\n";
  for (const WrittenFrame& frame : result.frames) {
    out << "frame " << std::left << std::setw(16) << frame.name << " at " << secondsText(frame.time) << " s";
    // A frame without a path is still listed with its name and time.
    if (!frame.path.empty()) {
      out << "  " << frame.path.string();
    }
    out << "\n";
  }
  if (sheet) {
    out << "contact sheet of the frames, left to right: " << sheet->string() << "\n";
  }
  out << "packets on the air: " << result.packets << "\n";
  if (result.beacons.size() > 1) {  // a field of several kits: each beacon's share
    for (const BeaconTally& beacon : result.beacons) {
      out << beacon.name << ": " << beacon.sent << " sent, " << beacon.deferred << " deferred by listening, "
          << beacon.atLocator.taken << " taken by the locator, " << beacon.atLocator.collided << " of "
          << beacon.atLocator.heard << " heard there lost to collisions\n";
    }
  }
  out << "expectations: " << result.expectationsMet << " met, " << result.failures.size() << " failed\n";
  for (const std::string& stopped : result.stopped) {
    out << "firmware stopped: " << stopped << "\n";
  }
  for (const std::string& fault : result.faults) {
    out << "fault: " << fault << "\n";
  }
  return out.str();
}

// The files a run writes, opened before it starts, so that a path that cannot be
// written is refused at once rather than after the whole run.
class Outputs {
 public:
  // Returns the reason for a refusal, or nothing when each requested file is open. Opening empties
  // a file that already exists, so an earlier summary or trace is gone even if the run then fails.
  std::optional<std::string> open(const HeadlessOptions& options) {
    if (options.framesDir) {
      std::error_code error;
      // Makes missing parent folders as well, and a folder that already exists is no error.
      std::filesystem::create_directories(*options.framesDir, error);
      if (error) {
        return "cannot make the folder " + options.framesDir->string() + ": " + error.message();
      }
      summary_.open(*options.framesDir / "summary.txt");
      if (!summary_) {
        return "cannot write in the folder " + options.framesDir->string();
      }
    }
    if (options.traceFile) {
      trace_.open(*options.traceFile);
      if (!trace_) {
        return "cannot write the trace " + options.traceFile->string();
      }
    }
    return std::nullopt;
  }

  // Needs a successful open() with the same options, since it writes to the streams opened there.
  std::optional<std::string> write(const HeadlessOptions& options, const std::string& summary,
                                   const std::string& trace) {
    // The flush pushes buffered text out now, so a full disk shows up as a failure here rather
    // than going unnoticed when the stream closes.
    if (options.framesDir && !(summary_ << summary).flush()) {
      return "cannot write " + (*options.framesDir / "summary.txt").string();
    }
    if (options.traceFile && !(trace_ << trace).flush()) {
      return "cannot write the trace " + options.traceFile->string();
    }
    return std::nullopt;
  }

 private:
  std::ofstream summary_;
  std::ofstream trace_;
};

}  // namespace

int runHeadless(BoardMaker& maker, const HeadlessOptions& options, std::ostream& out, std::ostream& err) {
  const std::optional<std::string> text = contentsOf(options.scenario);
  if (!text) {
    err << "kit: cannot read " << options.scenario.string() << "\n";
    return 2;
  }
  auto parsed = parseScenario(*text);
  // The parser gives either a list of mistakes or a scenario; past this block it can only be the
  // scenario.
  if (const auto* errors = std::get_if<std::vector<ScenarioError>>(&parsed)) {
    // A file that is not a scenario at all would bury the terminal in mistakes.
    const std::size_t shown = std::min(errors->size(), kMostMistakesShown);
    for (std::size_t i = 0; i < shown; ++i) {
      err << options.scenario.string() << ":" << (*errors)[i].line << ": " << (*errors)[i].message << "\n";
    }
    if (errors->size() > shown) {
      err << "kit: " << errors->size() - shown << " more mistakes not shown\n";
    }
    err << "kit: " << options.scenario.string() << " was not run\n";
    return 2;
  }
  Scenario scenario = std::get<Scenario>(std::move(parsed));
  Outputs outputs;
  // Comes after parsing, so a scenario with mistakes does not empty the output files of an earlier
  // run.
  if (const std::optional<std::string> refused = outputs.open(options)) {
    err << "kit: " << *refused << "\n";
    return 2;
  }
  if (options.seed) {
    scenario.seed = options.seed;  // the command line's seed wins over the file's
  }
  ScenarioSettings settings;
  settings.framesDir = options.framesDir;
  settings.quantum = options.quantum;
  // The seed the summary names: the command line's, else the file's, else the default of the
  // settings.
  const std::uint64_t seed = scenario.seed.value_or(settings.seed);

  const auto started = std::chrono::steady_clock::now();
  ScenarioResult result;
  try {
    // The options' quantum and frames folder reach the run through `settings`, the seed through
    // the scenario.
    result = runScenario(maker, scenario, settings);
  } catch (const std::exception& failure) {
    err << "kit: " << failure.what() << "\n";
    return 2;
  }
  // Measured before the contact sheet is drawn, so the summary's host time covers the run alone.
  const double hostSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();

  for (const ExpectationFailure& failure : result.failures) {
    err << options.scenario.string() << ":" << failure.line << ": at " << secondsText(failure.time)
        << " s: " << failure.step << "\n  " << failure.message << "\n  the locator's screen:\n"
        << failure.screen.textArt() << "\n";
  }
  std::optional<std::filesystem::path> sheet;
  // A run that took no frames gets no sheet, and the summary then does not mention one.
  if (options.framesDir && !result.frames.empty()) {
    sheet = *options.framesDir / kContactSheet;
    std::vector<PanelPicture> pictures;
    for (const WrittenFrame& frame : result.frames) {
      pictures.push_back(frame.screen);
    }
    try {
      writeContactSheet(pictures, *sheet, kFramesPerSheetRow, PngLook{.scale = 2});
    } catch (const std::exception& failure) {
      err << "kit: " << failure.what() << "\n";
      return 2;
    }
  }
  // Built after the sheet has been written, so it names a sheet only when writing it raised no
  // error.
  const std::string summary = summaryOf(options.scenario, seed, result, hostSeconds, sheet);
  out << summary;
  if (const std::optional<std::string> failed = outputs.write(options, summary, result.trace)) {
    err << "kit: " << *failed << "\n";
    return 2;
  }
  // A failed expectation gives 1 only if the outputs were written; an output that could not be
  // written has already returned 2.
  return result.passed() ? 0 : 1;
}

}  // namespace kit
