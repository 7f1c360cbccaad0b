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
  const auto usage = [&help](std::FILE* to, int status) {
    std::fputs(help.c_str(), to);
    std::exit(status);  // NOLINT(concurrency-mt-unsafe): a single-threaded program's start
  };
  int seconds = kDefault;
  for (int opt = 0; (opt = getopt_long(argc, argv, "", options, nullptr)) != -1;) {
    if (opt != 's') {
      usage(opt == 'h' ? stdout : stderr, opt == 'h' ? 0 : 2);
    }
    char* end = nullptr;
    const long value = std::strtol(optarg, &end, 10);
    if (end == optarg || *end != '\0' || value < 1 || value > kMost) {
      std::fprintf(stderr, "%s: --seconds=%s is not a whole number from 1 to %ld\n", argv[0], optarg, kMost);
      usage(stderr, 2);
    }
    seconds = static_cast<int>(value);
  }
  if (optind != argc) {
    usage(stderr, 2);
  }
  return seconds;
}
