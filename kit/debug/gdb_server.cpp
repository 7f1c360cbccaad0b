#include "debug/gdb_server.h"

namespace kit {

GdbServer::~GdbServer() {
  if (socket_.connected() && running_) {
    socket_.send("W00");  // the kit's run ended with the target running
  }
}

void GdbServer::attachTo(vchip::emu::DebugPort& port) {
  if (commands_) {
    commands_->retarget(port);
  } else {
    commands_.emplace(port);
  }
  port.attach(this);
}

void GdbServer::serveFirstClient() {
  while (!socket_.connected()) {
    socket_.next(true);  // until a client attaches; anything before is noise
  }
  running_ = false;
  serve();
}

void GdbServer::stopped(const vchip::emu::DebugStop& stop) {
  if (!socket_.connected()) {
    return;
  }
  if (running_) {
    if (stop.why == vchip::emu::DebugStop::Why::Fault) {
      socket_.send("O" + toHex("the core stopped for good\n"));
    }
    socket_.send(commands_->stopReply(stop));
    running_ = false;
  }
  serve();
}

bool GdbServer::wantsStop() {
  while (std::optional<GdbEvent> event = socket_.next(false)) {
    switch (event->kind) {
      case GdbEvent::Kind::Connected:
        running_ = false;
        return true;  // a new client finds the target stopped
      case GdbEvent::Kind::Lost:
        detach();
        return false;
      case GdbEvent::Kind::Interrupt:
        if (running_) {
          return true;
        }
        break;
      case GdbEvent::Kind::Packet:
      case GdbEvent::Kind::TooLong:
        socket_.send("E01");  // nothing but an interrupt is asked of a running target
        break;
    }
  }
  return false;
}

void GdbServer::serve() {
  for (;;) {
    const std::optional<GdbEvent> event = socket_.next(true);
    if (!event || event->kind == GdbEvent::Kind::Lost) {
      detach();
      return;
    }
    if (event->kind == GdbEvent::Kind::TooLong) {
      socket_.send("E01");
    }
    if (event->kind != GdbEvent::Kind::Packet) {
      continue;  // an interrupt of a stopped target, a client that attached meanwhile
    }
    const GdbReply reply = commands_->handle(event->payload);
    for (const std::string& line : reply.console) {
      socket_.send("O" + toHex(line));
    }
    switch (reply.then) {
      case GdbReply::Then::Reply:
        socket_.send(reply.text);
        break;
      case GdbReply::Then::Resume:
        running_ = true;
        return;
      case GdbReply::Then::Detach:
        if (!reply.text.empty()) {
          socket_.send(reply.text);
        }
        detach();
        return;
    }
  }
}

void GdbServer::detach() {
  if (commands_) {
    commands_->forgetPoints();
  }
  running_ = false;
  socket_.disconnect();
}

}  // namespace kit
