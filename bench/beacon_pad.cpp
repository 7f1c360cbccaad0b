// Host time of the beacon firmware on its virtual board standing on the pad for a
// virtual minute (or --seconds): a "GROUND" frame after every pause, each waited
// for by polling the radio's flags.
#include <cstdio>

#include "bench_seconds.h"
#include "boards/beacon_board.h"
#include "host_clock.h"

int main(int argc, char** argv) {
  const int measured = benchSeconds(argc, argv, "the beacon on the pad");
  const vchip::Nanos padRun = vchip::seconds(measured);

  kit::RadioMedium medium{1};
  kit::BeaconBoard board{medium};
  const double start = hostMilliseconds();
  board.runUntil(padRun);
  const double host = hostMilliseconds() - start;
  std::printf("beacon on the pad, %d s virtual with %zu packets on the air: %.0f ms host (%.0f virtual s per host s)\n",
              measured, medium.airLog().size(), host, 1000.0 * measured / host);
  return 0;
}
