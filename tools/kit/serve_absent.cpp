// kit serve in a kit built without an HTTP library: it says so and how to get one.
#include <ostream>

#include "serve.h"

namespace kit {

int runServe(BoardMaker& /*maker*/, const ServeOptions& /*options*/, std::ostream& /*out*/, std::ostream& err) {
  err << "kit serve: this kit was built without the web field; install its packages with `tools/setup.sh web`"
         " (libcpp-httplib-dev, nlohmann-json3-dev), configure again and rebuild, or run `make demo-web`\n";
  return 2;
}

}  // namespace kit
