// Boards with GDB servers: a BoardMaker that makes its boards with another and
// attaches a server to each board named for one ("locator", "beacon"), on its
// emulated core. The first board of a name waits, stopped before its first
// instruction, until a client attaches and lets it run; a board made anew after a
// reset keeps the client and its breakpoints.
#pragma once

#include <cstdint>
#include <iosfwd>
#include <map>
#include <memory>
#include <string>

#include "debug/gdb_server.h"
#include "world/board_images.h"

namespace kit {

class DebuggingMaker final : public BoardMaker {
 public:
  explicit DebuggingMaker(BoardMaker& boards) : boards_(boards) {}

  // A server for the board `name` on `host`:`port` (0: one the system picks),
  // listening from now on; says where on `out`. Throws std::runtime_error.
  void serve(const std::string& name, const std::string& host, std::uint16_t port, std::ostream& out);

  BoardPtr<Beacon> beacon(const BoardSetup& setup) override;
  BoardPtr<Locator> locator(const BoardSetup& setup) override;

 private:
  struct Served {
    std::unique_ptr<GdbServer> server;
    bool attached = false;
  };
  void attach(Board& board, const std::string& name);

  BoardMaker& boards_;
  std::map<std::string, Served> servers_;
};

}  // namespace kit
