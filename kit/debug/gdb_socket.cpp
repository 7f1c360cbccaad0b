/*
 * Listens on a TCP port, holds at most one client, and turns its bytes into queued events that
 * next hands out one at a time. Reading, framing and acknowledging all happen inside next, so
 * nothing arrives unless it is called. A failure while reading or writing only marks the client
 * lost; the next call to next that finds the queue empty closes it and reports the loss.
 */
#include "debug/gdb_socket.h"

#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <stdexcept>

namespace kit {

namespace {

// Asks the system for the port in use, which is the only way to learn it when port 0 was
// requested. Zero means the query failed.
std::uint16_t boundPort(int socket) {
  sockaddr_storage address{};
  socklen_t length = sizeof address;
  // NOLINTNEXTLINE(cppcoreguidelines-pro-type-reinterpret-cast): the sockets API's form
  if (getsockname(socket, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    return 0;
  }
  if (address.ss_family == AF_INET6) {
    return ntohs(reinterpret_cast<const sockaddr_in6*>(&address)->sin6_port);  // NOLINT(*-reinterpret-cast)
  }
  return ntohs(reinterpret_cast<const sockaddr_in*>(&address)->sin_port);  // NOLINT(*-reinterpret-cast)
}

}  // namespace

GdbSocket::GdbSocket(const std::string& host, std::uint16_t port) {
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_flags = AI_PASSIVE | AI_NUMERICSERV;
  addrinfo* found = nullptr;
  const std::string service = std::to_string(port);
  if (const int error = getaddrinfo(host.c_str(), service.c_str(), &hints, &found); error != 0) {
    throw std::runtime_error("gdb server: cannot listen on " + host + ": " + gai_strerror(error));
  }
  std::string reason = "no address";
  // The host may resolve to several addresses; the first that can be bound and listened on wins,
  // and reason keeps the last failure for the message.
  for (const addrinfo* at = found; at != nullptr && listener_ < 0; at = at->ai_next) {
    const int fd = socket(at->ai_family, at->ai_socktype | SOCK_CLOEXEC, at->ai_protocol);
    if (fd < 0) {
      reason = std::strerror(errno);
      continue;
    }
    const int yes = 1;
    // Lets a restarted server bind again while connections of the previous run are still in
    // TIME_WAIT.
    setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    if (bind(fd, at->ai_addr, at->ai_addrlen) == 0 && listen(fd, 1) == 0) {
      listener_ = fd;
    } else {
      // Read before close, which may overwrite errno.
      reason = std::strerror(errno);
      close(fd);
    }
  }
  freeaddrinfo(found);
  if (listener_ < 0) {
    throw std::runtime_error("gdb server: cannot listen on " + host + ":" + service + ": " + reason);
  }
  port_ = boundPort(listener_);
}

GdbSocket::~GdbSocket() {
  disconnect();
  close(listener_);
}

// The framer and the last packet are reset as well, so half a packet from one client cannot run
// into the bytes of the next.
void GdbSocket::disconnect() {
  if (client_ >= 0) {
    close(client_);
    client_ = -1;
  }
  events_.clear();
  framer_ = RspFramer{};
  lastSent_.clear();
  lost_ = false;
}

// Queued events come out before a loss, so packets received just before the client closed are
// still delivered. Without waiting, one fruitless read ends the call.
std::optional<GdbEvent> GdbSocket::next(bool wait) {
  for (;;) {
    if (!events_.empty()) {
      GdbEvent event = std::move(events_.front());
      events_.pop_front();
      return event;
    }
    if (lost_) {
      disconnect();
      return GdbEvent{GdbEvent::Kind::Lost, {}};
    }
    if (!readClient(wait) && !wait) {
      return std::nullopt;
    }
  }
}

bool GdbSocket::readClient(bool wait) {
  std::array<pollfd, 2> watched{pollfd{listener_, POLLIN, 0}, pollfd{client_, POLLIN, 0}};
  // Without a client only the listener is polled. A timeout of -1 blocks, 0 returns at once.
  const int ready = poll(watched.data(), client_ >= 0 ? 2U : 1U, wait ? -1 : 0);
  if (ready <= 0) {
    return false;
  }
  if ((watched[0].revents & POLLIN) != 0) {
    accept();
  }
  // A client accepted just above was not polled, so its revents are still zero and its bytes wait
  // for the next round.
  if (client_ < 0 || (watched[1].revents & (POLLIN | POLLHUP | POLLERR)) == 0) {
    return !events_.empty();
  }
  std::array<char, 4096> bytes{};
  const ssize_t got = recv(client_, bytes.data(), bytes.size(), 0);
  if (got <= 0) {
    // Zero bytes mean the client closed its end; an interrupted call is no loss and is simply
    // tried again later.
    lost_ = got == 0 || errno != EINTR;
    return lost_;
  }
  for (ssize_t i = 0; i < got; ++i) {
    std::optional<RspInput> input = framer_.feed(bytes.at(static_cast<std::size_t>(i)));
    if (!input) {
      continue;
    }
    switch (input->kind) {
      case RspInput::Kind::Packet:
        write("+");
        events_.push_back(GdbEvent{GdbEvent::Kind::Packet, std::move(input->payload)});
        break;
      case RspInput::Kind::BadChecksum:
        write("-");  // the client sends it again
        break;
      case RspInput::Kind::TooLong:
        // Acknowledged although it is unusable, since "-" would make the client send the same
        // oversized packet again.
        write("+");
        events_.push_back(GdbEvent{GdbEvent::Kind::TooLong, {}});
        break;
      case RspInput::Kind::Interrupt:
        events_.push_back(GdbEvent{GdbEvent::Kind::Interrupt, {}});
        break;
      case RspInput::Kind::Nak:
        write(lastSent_);
        break;
      case RspInput::Kind::Ack:
        break;
    }
  }
  return !events_.empty();
}

void GdbSocket::accept() {
  const int fd = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
  if (fd < 0) {
    return;
  }
  if (client_ >= 0) {
    close(fd);  // one client at a time: the one attached keeps the target
    return;
  }
  const int yes = 1;
  setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &yes, sizeof yes);
  client_ = fd;
  events_.push_back(GdbEvent{GdbEvent::Kind::Connected, {}});
}

void GdbSocket::send(std::string_view payload) {
  // Kept in its framed form so that a "-" from the client can be answered with the same bytes.
  lastSent_ = rspPacket(payload);
  write(lastSent_);
}

void GdbSocket::write(std::string_view bytes) {
  while (client_ >= 0 && !lost_ && !bytes.empty()) {
    // One call may take only part of the bytes, hence the loop. MSG_NOSIGNAL turns a closed
    // connection into an error return, where SIGPIPE would end the process.
    const ssize_t sent = ::send(client_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (sent < 0 && errno == EINTR) {
      continue;
    }
    if (sent <= 0) {
      lost_ = true;
      return;
    }
    bytes.remove_prefix(static_cast<std::size_t>(sent));
  }
}

}  // namespace kit
