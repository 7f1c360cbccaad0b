// The GDB server's socket: listens on one TCP port (the loopback unless told
// otherwise), takes one client at a time and refuses a second while one is
// attached, acknowledges the client's packets and frames its own, sending the
// last again when the client asks. A lost client is reported, never thrown.
#pragma once

#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <string_view>

#include "debug/rsp_framer.h"

namespace kit {

struct GdbEvent {
  enum class Kind : std::uint8_t {
    Connected,  // a client attached
    Lost,       // the client went away
    Packet,     // a packet: `payload`
    Interrupt,  // the client asks the target to stop
    TooLong,    // a packet too long to take, dropped
  };
  Kind kind = Kind::Packet;
  std::string payload;
};

class GdbSocket {
 public:
  // Listens on `host` (a name or an address) at `port`, 0 for one the system
  // picks; throws std::runtime_error when it cannot.
  GdbSocket(const std::string& host, std::uint16_t port);
  GdbSocket(const GdbSocket&) = delete;
  GdbSocket& operator=(const GdbSocket&) = delete;
  ~GdbSocket();

  [[nodiscard]] std::uint16_t port() const { return port_; }
  [[nodiscard]] bool connected() const { return client_ >= 0; }

  // The next event; with `wait`, blocks until there is one, otherwise returns only
  // what has already arrived. Acknowledgements and checksum errors are handled here.
  std::optional<GdbEvent> next(bool wait);
  // Sends `payload` as a packet; a client that is gone shows as Lost later.
  void send(std::string_view payload);
  void disconnect();

 private:
  bool readClient(bool wait);
  void accept();
  void write(std::string_view bytes);

  int listener_ = -1;
  int client_ = -1;
  std::uint16_t port_ = 0;
  RspFramer framer_;
  std::deque<GdbEvent> events_;
  std::string lastSent_;
  bool lost_ = false;
};

}  // namespace kit
