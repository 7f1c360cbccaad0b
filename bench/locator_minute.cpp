// Host time of the locator firmware on its virtual board: the power-up sequence,
// then one virtual minute (or --seconds) of digital mode with a beacon sending
// "GROUND" every 61 ms (its 50 ms pause after each 11 ms frame).
#include <cstdio>

#include "bench_seconds.h"
#include "boards/locator_board.h"
#include "devices/rfm69_sender.h"
#include "host_clock.h"
#include "rfm69.h"

int main(int argc, char** argv) {
  using vchip::milliseconds;
  using vchip::seconds;
  constexpr vchip::Nanos kPowerUp = milliseconds(2200);
  const int measured = benchSeconds(argc, argv, "digital mode after the power-up");
  const vchip::Nanos digitalRun = seconds(measured);
  constexpr vchip::Nanos kPacketEvery = milliseconds(61);

  kit::RadioMedium medium{1};
  kit::LocatorBoard board{medium};
  kit::Rfm69Sender beacon{medium, "beacon", kit::Position{300.0, 0.0, 0.0}};
  beacon.configure(rfm69_base_config);
  for (vchip::Nanos t = kPowerUp; t < kPowerUp + digitalRun; t += kPacketEvery) {
    board.chip().at(t, [&board, &beacon] { beacon.send(board.chip().now(), "GROUND", 13.0); });
  }

  const double start = hostMilliseconds();
  board.runUntil(kPowerUp);
  const double poweredUp = hostMilliseconds();
  board.runUntil(kPowerUp + digitalRun);
  const double end = hostMilliseconds();

  std::printf("locator power-up (%.1f s virtual): %.0f ms host\n", 2.2, poweredUp - start);
  std::printf(
      "locator digital mode, %d s virtual with %zu packets on the air: %.0f ms host (%.1f virtual s per host s)\n",
      measured, medium.airLog().size(), end - poweredUp, 1000.0 * measured / (end - poweredUp));
  std::printf("locator total: %.0f ms host\n", end - start);
  return 0;
}
