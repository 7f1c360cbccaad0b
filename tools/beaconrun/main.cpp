// beaconrun: the beacon firmware on its virtual board, with a listener.
#include <iostream>
#include <span>
#include <string>
#include <vector>

#include "beacon_run.h"

int main(int argc, char** argv) {
  const std::span<char*> given = std::span<char*>(argv, static_cast<std::size_t>(argc)).subspan(1);
  const std::vector<std::string> args(given.begin(), given.end());
  const std::optional<kit::BeaconRunOptions> options = kit::parseBeaconRunArguments(args, std::cerr);
  if (!options) {
    return args.empty() || (args[0] != "--help" && args[0] != "-h") ? 2 : 0;
  }
  kit::runBeacon(*options, std::cout);
  return 0;
}
