/*
 * Serves the field over HTTP: a page opens an event stream, is told its id first, and sends that
 * id back to take the controls and to post commands. Commands go to the field's thread, and what
 * the field publishes comes back through the broadcast, which each stream waits on in a server
 * thread of its own. The watchers decide who may drive, and joining, leaving, taking and giving
 * back are each followed by a session event. The constructor binds the port, serve() answers until
 * stop(), and runServe() puts the signal handling around them.
 */
#include "serve.h"

#include <httplib.h>
#include <pthread.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <nlohmann/json.hpp>
#include <ostream>
#include <stdexcept>
#include <string_view>
#include <thread>

#include "broadcast.h"
#include "embedded_files.h"
#include "field_controls.h"
#include "field_events.h"
#include "field_thread.h"
#include "watchers.h"

namespace kit {

namespace {

using nlohmann::json;

constexpr std::size_t kMostBody = std::size_t{64} * 1024;  // a scenario of a thousand lines fits
// The refusal in screen() spells this number out, so change both together.
constexpr std::size_t kMostFind = 32;
constexpr std::chrono::seconds kHeartbeat{1};  // a page that went away is noticed at the next write
// What the kernel keeps for a page that reads slowly: about a second of frames, so
// that one that stops reading is dropped within seconds, not after megabytes.
constexpr int kSendBuffer = 128 * 1024;
// Scripts and styles load only from this server and inline ones are blocked, so the page must keep
// them in files of their own.
constexpr const char* kPagePolicy =
    "default-src 'none'; script-src 'self'; style-src 'self'; img-src 'self'; connect-src 'self'; "
    "frame-ancestors 'none'; base-uri 'none'; form-action 'none'";

void reply(httplib::Response& res, int status, const json& body) {
  res.status = status;
  res.set_header("Cache-Control", "no-store");
  // By default dump() throws on a string that is not valid UTF-8; replacing the bad bytes lets the
  // answer go out all the same.
  res.set_content(body.dump(-1, ' ', false, json::error_handler_t::replace), "application/json");
}

void refuse(httplib::Response& res, int status, const std::string& why) { reply(res, status, {{"error", why}}); }

// Compares the start only, so that "application/json; charset=utf-8" passes; a missing header
// reads as an empty string and fails.
bool isJson(const httplib::Request& req) {
  const std::string type = req.get_header_value("Content-Type");
  return type.rfind("application/json", 0) == 0;
}

// A page of another site can point its own name at this machine (DNS rebinding)
// and then read and drive a field served on loopback as if it were its own: a field
// that listens on this machine only answers requests that name this machine.
bool listensHereOnly(const std::string& host) { return host == "127.0.0.1" || host == "::1" || host == "localhost"; }

bool namesThisMachine(std::string_view hostHeader) {
  // "[::1]:8080" is cut after the bracket and "localhost:8080" before the colon; without a port
  // the whole header is the name. A bracket that is not closed makes npos + 1, which is 0, so the
  // name is empty and matches nothing.
  const std::size_t end = hostHeader.starts_with('[') ? hostHeader.find(']') + 1 : hostHeader.find(':');
  const std::string_view name = hostHeader.substr(0, end);
  return name == "localhost" || name == "127.0.0.1" || name == "[::1]";
}

// An IPv6 address has colons of its own, so brackets keep it apart from the port: "::1" becomes
// "[::1]".
std::string hostForUrl(const std::string& host) {
  return host.find(':') != std::string::npos ? "[" + host + "]" : host;
}

}  // namespace

// Members are built in the order they stand here and destroyed in reverse. The field is given the
// broadcast when it is made, so the broadcast must stay above it and then outlives it.
struct FieldServer::Parts {
  Parts(BoardMaker& maker, const ServeOptions& options)
      : watchers(options.watchers), field(maker, options.field, broadcast) {}

  void routes();
  void events(httplib::Response& res);
  void drive(const httplib::Request& req, httplib::Response& res);
  void control(const httplib::Request& req, httplib::Response& res);
  void screen(const httplib::Request& req, httplib::Response& res) const;
  // Call it after a change to the watchers, as it reads their state at that moment.
  void publishSession() { broadcast.publish(Broadcast::kSession, sessionEvent(watchers.count(), watchers.driven())); }

  httplib::Server server;
  Broadcast broadcast;
  Watchers watchers;
  FieldThread field;
  int port = 0;
};

// httplib takes the first handler that matches, in the order they were added, so the catch-all for
// the page's files must stay the last GET; a new GET route goes above it.
void FieldServer::Parts::routes() {
  server.Get("/api/events", [this](const httplib::Request&, httplib::Response& res) { events(res); });
  server.Post("/api/drive", [this](const httplib::Request& req, httplib::Response& res) { drive(req, res); });
  server.Post("/api/control", [this](const httplib::Request& req, httplib::Response& res) { control(req, res); });
  server.Get(R"(/api/screen/(\d{1,19}))",
             [this](const httplib::Request& req, httplib::Response& res) { screen(req, res); });
  server.Get("/api/status", [this](const httplib::Request&, httplib::Response& res) {
    const FieldThread::Status status = field.status();
    // The field's time is in nanoseconds and the page gets seconds: 1500000000 goes out as 1.5.
    reply(res, 200,
          {{"time", static_cast<double>(status.time) / 1e9},
           {"published", status.published},
           {"watchers", watchers.count()},
           {"driven", watchers.driven()}});
  });
  server.Get("/api/scenarios", [](const httplib::Request&, httplib::Response& res) {
    json names = json::array();
    for (const EmbeddedFile& file : bundledScenarios()) {
      names.push_back(file.name);
    }
    reply(res, 200, names);
  });
  server.Get(R"(/api/scenarios/([A-Za-z0-9_-]{1,64}))", [](const httplib::Request& req, httplib::Response& res) {
    const EmbeddedFile* file = findFile(bundledScenarios(), req.matches[1].str());
    if (file == nullptr) {
      refuse(res, 404, "no such scenario");
      return;
    }
    res.set_content(std::string(file->body), std::string(file->type));
  });
  // The page's files by their exact names; any other path is not found.
  server.Get(".*", [](const httplib::Request& req, httplib::Response& res) {
    const EmbeddedFile* file = findFile(pageFiles(), req.path);
    if (file == nullptr) {
      res.status = 404;
      res.set_content("not found\n", "text/plain");
      return;
    }
    // The browser may keep a copy but must ask before using it, so a rebuilt program does not run
    // with an old page.
    res.set_header("Cache-Control", "no-cache");
    res.set_header("Content-Security-Policy", kPagePolicy);
    res.set_content(std::string(file->body), std::string(file->type));
  });
  // httplib also calls this for the error answers made by the handlers here. A body they have set
  // is kept; only an empty one, as when the library itself refuses a request, gets this line.
  server.set_error_handler([](const httplib::Request&, httplib::Response& res) {
    if (res.body.empty()) {
      res.set_content("refused: HTTP status " + std::to_string(res.status) + "\n", "text/plain");
    }
  });
  server.set_exception_handler([](const httplib::Request&, httplib::Response& res, const std::exception_ptr&) {
    refuse(res, 500, "the request could not be answered");
  });
}

// A join() that succeeds is matched by the leave() in the stream's release callback, and
// watcherCame() by watcherLeft(). A page turned away returns before either, so it must not be
// counted out later.
void FieldServer::Parts::events(httplib::Response& res) {
  const std::optional<std::string> id = watchers.join();
  if (!id) {
    res.set_header("Retry-After", "30");
    refuse(res, 429, "the field has as many watchers as it takes; come back later");
    return;
  }
  field.watcherCame();
  publishSession();
  // The callbacks run after this method has returned, and std::function may copy them, so they
  // share one state on the heap.
  struct Stream {
    std::string id;
    Broadcast::Seen seen{};
    bool greeted = false;
  };
  auto stream = std::make_shared<Stream>(Stream{*id});
  res.set_header("Cache-Control", "no-store");
  res.set_chunked_content_provider(
      "text/event-stream",
      [this, stream](std::size_t, httplib::DataSink& sink) {
        // The id goes out before anything else, since the page cannot ask for the controls without
        // it.
        if (!stream->greeted) {
          stream->greeted = true;
          const std::string hello = helloEvent(stream->id);
          return sink.write(hello.data(), hello.size());
        }
        const std::vector<Broadcast::Text> texts = broadcast.wait(stream->seen, kHeartbeat);
        // Looked at after the wait, because the broadcast can close during it; returning false
        // ends the stream and frees its thread.
        if (broadcast.closed()) {
          return false;
        }
        // A line that starts with a colon is a comment in an event stream, which the browser
        // ignores. Writing it while nothing happens is what shows that a page has gone.
        if (texts.empty()) {
          static constexpr std::string_view kStillHere = ": still here\n\n";
          return sink.write(kStillHere.data(), kStillHere.size());
        }
        // A write that fails is a page gone away: its thread is free again.
        return std::all_of(texts.begin(), texts.end(),
                           [&sink](const Broadcast::Text& text) { return sink.write(text->data(), text->size()); });
      },
      [this, stream](bool) {
        // Only when the driver leaves is the button let go; a page that merely watched must not
        // release what the driver is holding.
        if (watchers.leave(stream->id)) {
          field.post(command::DriverLeft{});
        }
        field.watcherLeft();
        publishSession();
      });
}

void FieldServer::Parts::drive(const httplib::Request& req, httplib::Response& res) {
  if (!isJson(req)) {
    refuse(res, 415, "send the request as application/json");
    return;
  }
  auto parsed = parseDriveRequest(req.body);
  if (const auto* refusal = std::get_if<Refusal>(&parsed)) {
    refuse(res, 400, refusal->message);
    return;
  }
  const DriveRequest& request = std::get<DriveRequest>(parsed);
  if (!request.take) {
    // Giving back controls that the page does not hold changes nothing and gets the same answer,
    // so the request can be repeated.
    if (watchers.drives(request.watcher)) {
      watchers.giveBack(request.watcher);
      field.post(command::DriverLeft{});
      publishSession();
    }
    reply(res, 200, {{"driving", false}});
    return;
  }
  // A page that already drives gets Yours again, so asking twice is no error.
  switch (watchers.take(request.watcher)) {
    case Watchers::Seat::Yours:
      publishSession();
      reply(res, 200, {{"driving", true}});
      return;
    case Watchers::Seat::Taken:
      refuse(res, 409, "another page holds the controls");
      return;
    case Watchers::Seat::Unknown:
      refuse(res, 403, "no page of that id watches the field");
      return;
  }
}

void FieldServer::Parts::control(const httplib::Request& req, httplib::Response& res) {
  if (!isJson(req)) {
    refuse(res, 415, "send the control as application/json");
    return;
  }
  auto parsed = parseControl(req.body);
  if (auto* refusal = std::get_if<Refusal>(&parsed)) {
    // A refusal without scenario errors sends an empty list, so the field is there in each such
    // answer.
    json mistakes = json::array();
    for (const ScenarioError& error : refusal->scenarioErrors) {
      mistakes.push_back({{"line", error.line}, {"message", error.message}});
    }
    reply(res, 400, {{"error", refusal->message}, {"mistakes", mistakes}});
    return;
  }
  auto& control = std::get<Control>(parsed);
  // Only the command is passed on, without the watcher's id, so this is the place to turn away a
  // page that does not drive.
  if (!watchers.drives(control.watcher)) {
    refuse(res, 403, "this page does not hold the controls");
    return;
  }
  field.post(std::move(control.command));
  res.status = 204;
}

void FieldServer::Parts::screen(const httplib::Request& req, httplib::Response& res) const {
  // The largest, 9999999999999999999, is below the 64-bit limit of about 1.8e19; allowing more
  // digits in the route would let stoull throw.
  const std::uint64_t seq = std::stoull(req.matches[1].str());  // 1 to 19 digits: it fits
  std::optional<std::string> find;
  if (req.has_param("find")) {
    find = req.get_param_value("find");
    // Bytes above 0x7F fail whether char is signed or not: they are either negative or too large.
    const bool printable = std::all_of(find->begin(), find->end(), [](char c) { return c >= 0x20 && c < 0x7F; });
    if (find->empty() || find->size() > kMostFind || !printable) {
      refuse(res, 400, "find takes 1 to 32 printable characters");
      return;
    }
  }
  const std::optional<ScreenRecord> record = field.screen(seq);
  if (!record) {
    refuse(res, 404, "that frame is not kept");
    return;
  }
  res.set_header("Cache-Control", "no-store");
  res.set_content(screenJson(*record, find), "application/json");
}

FieldServer::FieldServer(BoardMaker& maker, const ServeOptions& options)
    : parts_(std::make_unique<Parts>(maker, options)) {
  httplib::Server& server = parts_->server;
  // Each page's stream holds a thread; the rest answer requests, which are short.
  const std::size_t threads = (2 * options.watchers) + 8;
  // NOLINTNEXTLINE(cppcoreguidelines-owning-memory): the server takes the queue and deletes it
  server.new_task_queue = [threads] { return new httplib::ThreadPool(threads); };
  server.set_payload_max_length(kMostBody);
  // An idle connection kept open holds a thread of the pool, so it is let go soon.
  server.set_keep_alive_timeout(2);
  server.set_read_timeout(5);
  server.set_write_timeout(2);  // a page that stops reading loses its stream, nothing else
  // Sockets the server accepts inherit the listening socket's send buffer.
  server.set_socket_options([](int socket) {
    // Setting a callback replaces the library's own, so its defaults are applied here first.
    httplib::default_socket_options(socket);
    setsockopt(socket, SOL_SOCKET, SO_SNDBUF, &kSendBuffer, sizeof kSendBuffer);
  });
  server.set_tcp_nodelay(true);  // a frame goes out at once, not after the last one's acknowledgement
  server.set_default_headers({{"X-Content-Type-Options", "nosniff"}, {"Referrer-Policy", "no-referrer"}});
  parts_->routes();
  // This runs before the routes, so it covers the streams and the page's files too. On a shared
  // address it is left out, since pages may then come by other names.
  if (listensHereOnly(options.host)) {
    server.set_pre_routing_handler([](const httplib::Request& req, httplib::Response& res) {
      if (namesThisMachine(req.get_header_value("Host"))) {
        return httplib::Server::HandlerResponse::Unhandled;
      }
      refuse(res, 421, "this field answers only requests for localhost; kit serve --host shares it");
      return httplib::Server::HandlerResponse::Handled;
    });
  }
  // One call returns the port and the other only success or failure; both are brought to a port
  // number, or a negative one on failure.
  const int port = options.port == 0 ? server.bind_to_any_port(options.host)
                                     : (server.bind_to_port(options.host, options.port) ? options.port : -1);
  if (port <= 0) {
    throw std::runtime_error("cannot listen on " + hostForUrl(options.host) + ":" + std::to_string(options.port));
  }
  parts_->port = port;
}

FieldServer::~FieldServer() { stop(); }

int FieldServer::port() const { return parts_->port; }

void FieldServer::serve() { parts_->server.listen_after_bind(); }

// The broadcast closes first to wake the streams that wait on it; serve() returns only when the
// pool's threads are done. runServe() calls this and the destructor calls it again, so it must
// bear repeating.
void FieldServer::stop() {
  parts_->broadcast.close();
  parts_->server.stop();
}

int runServe(BoardMaker& maker, const ServeOptions& options, std::ostream& out, std::ostream& err) {
  // A page that goes away mid-write is an error on its own socket, not a signal.
  static_cast<void>(std::signal(SIGPIPE, SIG_IGN));
  // The signals that end the server go to this thread alone, which waits for them.
  sigset_t ending;
  sigemptyset(&ending);
  for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
    sigaddset(&ending, signal);
  }
  // Threads inherit the mask of the one that starts them, so this must come before the server is
  // made; otherwise a signal could reach another thread and end the process without a stop.
  pthread_sigmask(SIG_BLOCK, &ending, nullptr);
  try {
    FieldServer server(maker, options);
    std::thread serving([&server] {
      server.serve();
      // After an ordinary stop this is sent as well; it stays pending, because runServe() does not
      // unblock the signals.
      static_cast<void>(kill(getpid(), SIGTERM));  // should serving end by itself, the wait below ends too
    });
    // These addresses mean every interface and are not ones to open in a browser, so localhost is
    // printed instead.
    const bool everywhere = options.host == "0.0.0.0" || options.host == "::";
    out << "kit serve: the practice field at http://" << hostForUrl(everywhere ? "localhost" : options.host) << ":"
        << server.port() << "/" << (everywhere ? ", and at this machine's address on each of its networks" : "")
        << "; Ctrl-C stops it" << std::endl;
    int signal = 0;
    sigwait(&ending, &signal);
    server.stop();
    // The thread uses the server by reference, and destroying a thread not yet joined would
    // terminate the program.
    serving.join();
  } catch (const std::exception& failure) {
    err << "kit serve: " << failure.what() << "\n";
    return 2;
  }
  return 0;
}

}  // namespace kit
