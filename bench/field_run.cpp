/*
 * Builds a world from a field's layout, runs it and returns what each beacon did in the measured
 * window. The seed fixes every place and switch-on moment through planOf, which serves both to set
 * up the world and to fill in the figures afterwards. The counters run on from the start, so
 * runField reads them before and after the window and subtracts, while air time is summed from the
 * medium's log. A beacon keeps the same index in the plans, the counts and the figures.
 */
#include "field_run.h"

#include <algorithm>

#include "host_clock.h"
#include "radio/seeded_draw.h"
#include "world/world.h"

namespace bench {

namespace {

// Keys of the layout's draws, so that a beacon lies where it lies in every field size.
enum Draw : std::uint64_t { kDistance = 1, kBearing = 2, kSwitchOn = 3 };

// Depends only on the layout and the index, so a second call gives the same plan. With the default
// layout, a draw of 0.5 means 275 m, a bearing of 180 degrees and switch-on at 5 s. Beacon 0 is
// put at bearing 0, as setupOf hands the world no bearing for it.
kit::BoardPlan planOf(const FieldLayout& layout, std::size_t beacon) {
  const kit::SeededDraw draw{layout.seed};
  const double span = layout.farthestM - layout.nearestM;
  return kit::BoardPlan{
      .distanceM = layout.nearestM + (span * draw.uniform(beacon, kDistance, 0)),
      .bearingDeg = beacon == 0 ? 0.0 : 360.0 * draw.uniform(beacon, kBearing, 0),
      .powerOnAt = static_cast<Nanos>(static_cast<double>(layout.switchOnSpread) * draw.uniform(beacon, kSwitchOn, 0)),
  };
}

kit::WorldSetup setupOf(const FieldLayout& layout) {
  const kit::BoardPlan first = planOf(layout, 0);
  kit::WorldSetup setup{.seed = layout.seed, .distanceM = first.distanceM, .beaconPowerOnAt = first.powerOnAt};
  // Starts at 1, since the first beacon goes into the setup's own fields.
  for (std::size_t i = 1; i < layout.beacons; ++i) {
    setup.moreBeacons.push_back(planOf(layout, i));
  }
  return setup;
}

// What the radios and the medium have counted so far, per beacon.
std::vector<BeaconFigures> countsNow(kit::World& world) {
  // Filled in index order, so that two readings can be subtracted entry by entry. Places and air
  // times stay at zero here; runField adds them.
  std::vector<BeaconFigures> counts;
  const kit::RadioId locator = world.locator()->radio();
  for (std::size_t i = 0; i < world.beaconCount(); ++i) {
    const kit::Rfm69SendRecord record = world.beacon(i).sendRecord();
    const kit::LinkTally tally = world.medium().tally(world.beacon(i).radio(), locator);
    counts.push_back(BeaconFigures{.name = kit::World::beaconName(i),
                                   .sent = record.frames,
                                   .deferred = record.afterRepeatedReadings,
                                   .deferredFor = record.repeatedReadingsTime,
                                   .listenToTalk = record.lastReadingToFrame,
                                   .listened = record.afterReadings,
                                   .heard = tally.heard,
                                   .collided = tally.collided,
                                   .taken = tally.taken});
  }
  return counts;
}

}  // namespace

FieldFigures runField(kit::BoardMaker& maker, const FieldLayout& layout, Nanos window) {
  kit::World world{maker, setupOf(layout)};
  const Nanos from = layout.switchOnSpread;
  // The switch-on stretch is run but not measured, and its host time is not counted either, as the
  // clock is read only after it.
  world.runUntil(from);
  const std::vector<BeaconFigures> before = countsNow(world);
  const double start = hostMilliseconds();
  world.runUntil(from + window);
  FieldFigures figures{countsNow(world), window, (hostMilliseconds() - start) / 1e3};

  for (std::size_t i = 0; i < figures.beacons.size(); ++i) {
    BeaconFigures& b = figures.beacons[i];
    const BeaconFigures& was = before[i];
    const kit::BoardPlan plan = planOf(layout, i);
    b.distanceM = plan.distanceM;
    b.bearingDeg = plan.bearingDeg;
    b.powerOnAt = plan.powerOnAt;
    // What was counted before the window comes off: 12 frames at its start and 112 at its end
    // leave 100.
    b.sent -= was.sent;
    b.deferred -= was.deferred;
    b.deferredFor -= was.deferredFor;
    b.listenToTalk -= was.listenToTalk;
    b.listened -= was.listened;
    b.heard -= was.heard;
    b.collided -= was.collided;
    b.taken -= was.taken;
  }
  for (const kit::AirLogEntry& entry : world.medium().airLog()) {
    // A frame already on the air when the window opens is left out whole, not split.
    if (entry.time < from) {
      continue;
    }
    const auto sender = std::find_if(figures.beacons.begin(), figures.beacons.end(),
                                     [&](const BeaconFigures& b) { return b.name == entry.sender; });
    // Frames from a sender that is not one of the field's beacons are passed over.
    if (sender != figures.beacons.end()) {
      sender->airTime += entry.end - entry.time;
      const bool taken = std::find(entry.takenBy.begin(), entry.takenBy.end(), "locator") != entry.takenBy.end();
      sender->takenAirTime += taken ? entry.end - entry.time : 0;
    }
  }
  return figures;
}

}  // namespace bench
