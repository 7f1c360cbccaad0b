/*
 * Passes board requests to the wrapped maker and ties the first instance of each kind to the
 * server registered under its name, if there is one. Servers have to be registered with serve
 * before the board is made, since attach looks them up then and leaves a board without one alone.
 * They outlive single boards, which keeps the client across resets.
 */
#include "debug/debugging_maker.h"

#include <ostream>
#include <stdexcept>

namespace kit {

void DebuggingMaker::serve(const std::string& name, const std::string& host, std::uint16_t port, std::ostream& out) {
  auto server = std::make_unique<GdbServer>(host, port);
  out << "kit: gdb server for the " << name << " on " << host << ":" << server->port() << std::endl;
  servers_[name] = Served{std::move(server), false};
}

BoardPtr<Beacon> DebuggingMaker::beacon(const BoardSetup& setup) {
  BoardPtr<Beacon> board = boards_.beacon(setup);
  if (setup.instance == 0) {  // "beacon" is the field's first; the others are beacon2 and on
    attach(*board, "beacon");
  }
  return board;
}

BoardPtr<Locator> DebuggingMaker::locator(const BoardSetup& setup) {
  BoardPtr<Locator> board = boards_.locator(setup);
  if (setup.instance == 0) {
    attach(*board, "locator");
  }
  return board;
}

void DebuggingMaker::attach(Board& board, const std::string& name) {
  const auto found = servers_.find(name);
  if (found == servers_.end()) {
    return;
  }
  vchip::emu::DebugPort* port = board.debugPort();
  if (port == nullptr) {
    throw std::runtime_error("the " + name + " runs its host build, which a debugger cannot stop: " +
                             "its chip image on the emulated core can");
  }
  Served& served = found->second;
  served.server->attachTo(*port);
  // The flag is set before the call that blocks, so a remade board only has its core handed over.
  if (!served.attached) {
    served.attached = true;
    served.server->serveFirstClient();
  }
}

}  // namespace kit
