// kit serve: the practice field in a web browser. One field, watched by any
// number of pages (up to a limit), driven by one of them at a time; the page's
// own files come from the program itself. Listens on this machine only unless
// told a host address to share it on.
#pragma once

#include <cstddef>
#include <iosfwd>
#include <memory>
#include <string>

#include "web_field.h"
#include "world/board_images.h"

namespace kit {

struct ServeOptions {
  std::string host = "127.0.0.1";
  int port = 8080;            // 0: any free port, printed at the start
  std::size_t watchers = 16;  // pages at once; one more is told to come back later
  FieldOptions field;         // its sound is the page's own
};

// Serves until interrupted (Ctrl-C, SIGTERM, a hang-up), then stops every stream
// and returns 0; 2 when it cannot listen or the kit was built without the web field.
// Prints where the field is on `out` as soon as it listens.
int runServe(BoardMaker& maker, const ServeOptions& options, std::ostream& out, std::ostream& err);

// The server itself, for a program that runs it beside other work (the tests).
class FieldServer {
 public:
  // Makes the field and listens; throws std::runtime_error when either fails.
  FieldServer(BoardMaker& maker, const ServeOptions& options);
  FieldServer(const FieldServer&) = delete;
  FieldServer& operator=(const FieldServer&) = delete;
  ~FieldServer();

  [[nodiscard]] int port() const;
  // Answers requests until stop(); call it on a thread of its own.
  void serve();
  // Ends every stream and makes serve() return; safe from any thread.
  void stop();

 private:
  struct Parts;
  std::unique_ptr<Parts> parts_;
};

}  // namespace kit
