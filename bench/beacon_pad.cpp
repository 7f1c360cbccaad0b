// Host time of the beacon firmware on its virtual board standing on the pad: a
// "GROUND" frame after every pause, each waited for by polling the radio's flags.
#include <cstdio>

#include "boards/beacon_board.h"
#include "host_clock.h"

int main() {
  constexpr sim::Nanos kRun = sim::seconds(60);

  sim::RadioMedium medium{1};
  sim::BeaconBoard board{medium};
  const double start = hostMilliseconds();
  board.runUntil(kRun);
  const double host = hostMilliseconds() - start;
  std::printf("beacon on the pad, 60 s virtual with %zu packets on the air: %.0f ms host (%.0f virtual s per host s)\n",
              medium.airLog().size(), host, 60000.0 / host);
  return 0;
}
