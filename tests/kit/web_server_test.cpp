// The web field's server on a free port, with plain sockets as its pages: a page
// that stops reading holds up no other, the field takes only so many watchers,
// and one that goes away mid-stream leaves its place free.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

#include "serve.h"

namespace {

using namespace kit;

// Generous: the waits end as soon as what they wait for has come.
constexpr auto kDeadline = std::chrono::seconds(60);

class Peer {
 public:
  Peer(int port, std::string_view request, int receiveBuffer = 0) : socket_(::socket(AF_INET, SOCK_STREAM, 0)) {
    if (receiveBuffer > 0) {
      setsockopt(socket_, SOL_SOCKET, SO_RCVBUF, &receiveBuffer, sizeof receiveBuffer);
    }
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // NOLINTNEXTLINE(cppcoreguidelines-pro-type-reinterpret-cast): the sockets API takes its addresses so
    connected_ = connect(socket_, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    timeval wait{.tv_sec = 1, .tv_usec = 0};
    setsockopt(socket_, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
    if (connected_) {
      connected_ = send(socket_, request.data(), request.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(request.size());
    }
  }
  Peer(const Peer&) = delete;
  Peer& operator=(const Peer&) = delete;
  ~Peer() { close(); }

  // Reads until `marker` has come since the last find, with the digits right after
  // it (if any) complete; returns those digits.
  std::optional<std::string> readUntil(std::string_view marker) {
    const auto until = std::chrono::steady_clock::now() + kDeadline;
    while (std::chrono::steady_clock::now() < until) {
      const std::size_t at = input_.find(marker);
      if (at != std::string::npos) {
        const std::size_t digits = at + marker.size();
        const std::size_t end = input_.find_first_not_of("0123456789", digits);
        if (end != std::string::npos) {
          std::string number = input_.substr(digits, end - digits);
          input_.erase(0, end);
          return number;
        }
      }
      std::array<char, 4096> buffer{};
      const ssize_t got = recv(socket_, buffer.data(), buffer.size(), 0);
      if (got == 0) {
        return std::nullopt;
      }
      if (got > 0) {
        input_.append(buffer.data(), static_cast<std::size_t>(got));
      }
    }
    return std::nullopt;
  }
  void close() {
    if (socket_ >= 0) {
      ::close(socket_);
      socket_ = -1;
    }
  }

 private:
  int socket_;
  bool connected_ = false;
  std::string input_;
};

constexpr std::string_view kStream = "GET /api/events HTTP/1.1\r\nHost: localhost\r\n\r\n";
constexpr std::string_view kStatus = "GET /api/status HTTP/1.1\r\nHost: localhost\r\nConnection: close\r\n\r\n";

class ServedField : public testing::Test {
 public:
  ServedField(const ServedField&) = delete;
  ServedField& operator=(const ServedField&) = delete;
  ServedField(ServedField&&) = delete;
  ServedField& operator=(ServedField&&) = delete;
  ~ServedField() override {
    server_.stop();
    serving_.join();
  }

 protected:
  ServedField() : server_(images_, ServeOptions{.host = "127.0.0.1", .port = 0, .watchers = 2, .field = {}}) {
    serving_ = std::thread([this] { server_.serve(); });
  }

  int watchers() {
    Peer status{server_.port(), kStatus};
    const std::optional<std::string> count = status.readUntil(R"("watchers":)");
    return count ? std::stoi(*count) : -1;
  }

  HostImages images_;
  FieldServer server_;
  std::thread serving_;
};

TEST_F(ServedField, APageThatStopsReadingHoldsUpNoOtherAndPagesThatLeaveFreeTheirPlaces) {
  // One page never reads what it is sent: its socket's buffer fills and stays full.
  Peer stalled{server_.port(), kStream, 1024};
  auto reader = std::make_unique<Peer>(server_.port(), kStream);
  ASSERT_TRUE(reader->readUntil("event: hello"));
  {
    Peer third{server_.port(), kStream};  // two watchers is all this field takes
    EXPECT_TRUE(third.readUntil("HTTP/1.1 429 "));
  }
  std::uint64_t last = 0;
  for (int frames = 0; frames < 200; ++frames) {  // over three seconds of frames
    const std::optional<std::string> seq = reader->readUntil(R"("seq":)");
    ASSERT_TRUE(seq) << "the reading page stopped getting frames after " << frames;
    EXPECT_GT(std::stoull(*seq), last);
    last = std::stoull(*seq);
  }

  // The reader goes away mid-stream; the stalled page is dropped once its writes time
  // out. Both places come free, and a new page is let in.
  reader.reset();
  const auto until = std::chrono::steady_clock::now() + kDeadline;
  while (watchers() != 0 && std::chrono::steady_clock::now() < until) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  EXPECT_EQ(watchers(), 0);
  Peer next{server_.port(), kStream};
  EXPECT_TRUE(next.readUntil("event: hello"));
}

// Served on loopback, the field answers only requests that name this machine, so
// that a site whose name was pointed at 127.0.0.1 cannot read or drive it.
TEST_F(ServedField, OnLoopbackItAnswersOnlyRequestsForThisMachine) {
  for (const std::string_view host : {"localhost", "127.0.0.1:8080", "[::1]:8080"}) {
    Peer page{server_.port(),
              "GET /api/status HTTP/1.1\r\nHost: " + std::string(host) + "\r\nConnection: close\r\n\r\n"};
    EXPECT_EQ(page.readUntil("HTTP/1.1 "), "200") << host;
  }
  for (const std::string_view host : {"rebound.example", "rebound.example:8080", "localhost.example", ""}) {
    Peer page{server_.port(),
              "GET /api/status HTTP/1.1\r\nHost: " + std::string(host) + "\r\nConnection: close\r\n\r\n"};
    EXPECT_EQ(page.readUntil("HTTP/1.1 "), "421") << host;
  }
}

}  // namespace
