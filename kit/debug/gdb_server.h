// A GDB server for one board's emulated core: the socket, the commands, and the
// core's stops tied together. The core tells it of a stop and waits while it
// serves the client; as each slice of the core's run starts it looks, without
// waiting, for an interrupt, a new client or a lost one. A lost client leaves the
// core running with the client's breakpoints and watchpoints gone, as a detach does.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "debug/gdb_commands.h"
#include "debug/gdb_socket.h"
#include "emu/debug_port.h"

namespace kit {

class GdbServer final : public vchip::emu::DebugClient {
 public:
  // Listens on `host`:`port` (0: a port the system picks); throws std::runtime_error.
  GdbServer(const std::string& host, std::uint16_t port) : socket_(host, port) {}
  GdbServer(const GdbServer&) = delete;
  GdbServer& operator=(const GdbServer&) = delete;
  // Tells a client that waits for the target that the run is over.
  ~GdbServer() override;

  [[nodiscard]] std::uint16_t port() const { return socket_.port(); }

  // The board's core from now on; a board made anew gets the client's breakpoints
  // and watchpoints again. The core must stay until the next attach or the end.
  void attachTo(vchip::emu::DebugPort& port);
  // Waits for the first client and serves it with the core stopped before its
  // first instruction, until the client lets it run.
  void serveFirstClient();

  void stopped(const vchip::emu::DebugStop& stop) override;
  bool wantsStop() override;

 private:
  // Serves the client while the core stands, until it resumes, detaches or goes.
  void serve();
  void detach();

  GdbSocket socket_;
  std::optional<GdbCommands> commands_;
  bool running_ = false;  // the client let the target run and waits for its stop
};

}  // namespace kit
