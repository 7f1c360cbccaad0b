// What channel-access theory expects of a shared channel, as the fraction of the
// time it carries frames that get through, for an offered load G (frames begun per
// air time, all senders together, as a Poisson stream).
//
// Pure ALOHA: a frame gets through when nothing else began within one air time
// before or after it: S = G e^(-2G), at most 1/(2e) = 18.4 % at G = 0.5.
// Non-persistent CSMA: a sender that finds the channel busy waits a random time
// and listens again; frames still collide when they begin within the time `a`
// (in air times) between a listen and the frame on the air:
// S = G e^(-aG) / (G (1 + 2a) + e^(-aG)).
#pragma once

#include <cmath>

namespace bench {

inline double alohaThroughput(double offered) { return offered * std::exp(-2.0 * offered); }

inline double csmaThroughput(double offered, double vulnerable) {
  const double unheard = std::exp(-vulnerable * offered);
  return offered * unheard / ((offered * (1.0 + (2.0 * vulnerable))) + unheard);
}

}  // namespace bench
