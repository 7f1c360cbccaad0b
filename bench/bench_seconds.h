// The virtual seconds a board bench measures, from its command line: --seconds=N
// (or --seconds N), 1 to 3600, 60 by default; --help says so. A shorter run is for
// counting host instructions under a profiler, where a minute takes too long.
#pragma once

#include <getopt.h>

#include <cstdio>
#include <cstdlib>
#include <string>

inline int benchSeconds(int argc, char** argv, const char* measured) {
  constexpr int kDefault = 60;
  constexpr long kMost = 3600;
  const std::string help = std::string("usage: ") + argv[0] + " [--seconds=N]\n  --seconds=N  virtual seconds of " +
                           measured + ", 1 to 3600 (default " + std::to_string(kDefault) + ")\n";
  const option options[] = {{"seconds", required_argument, nullptr, 's'},  // NOLINT(cppcoreguidelines-avoid-c-arrays)
                            {"help", no_argument, nullptr, 'h'},
                            {nullptr, 0, nullptr, 0}};
  int seconds = kDefault;
  for (int opt = 0; (opt = getopt_long(argc, argv, "", options, nullptr)) != -1;) {
    if (opt == 'h') {
      std::fputs(help.c_str(), stdout);
      std::exit(0);  // NOLINT(concurrency-mt-unsafe): a single-threaded program's start
    }
    char* end = nullptr;
    const long value = opt == 's' ? std::strtol(optarg, &end, 10) : 0;
    if (opt != 's' || end == optarg || *end != '\0' || value < 1 || value > kMost) {
      if (opt == 's') {
        std::fprintf(stderr, "%s: --seconds=%s is not a whole number from 1 to %ld\n", argv[0], optarg, kMost);
      }
      std::fprintf(stderr, "%s", help.c_str());
      std::exit(2);  // NOLINT(concurrency-mt-unsafe): a single-threaded program's start
    }
    seconds = static_cast<int>(value);
  }
  if (optind != argc) {
    std::fprintf(stderr, "%s", help.c_str());
    std::exit(2);  // NOLINT(concurrency-mt-unsafe): a single-threaded program's start
  }
  return seconds;
}
