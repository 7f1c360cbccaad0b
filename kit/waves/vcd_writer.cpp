/*
 * Writes the dump in two stages: declare() collects signals and hands out the indices that
 * change() takes, and start() writes the header and sets all levels low. After that each real
 * change goes straight to the stream.
 */
#include "waves/vcd_writer.h"

#include <ostream>
#include <stdexcept>

namespace kit {

namespace {

// Identifier codes are words over the printable characters '!' to '~'.
std::string codeOf(std::size_t index) {
  // The low digit comes first: index 93 is "~", and index 94 gives digits 0 and 1, the two
  // characters !".
  constexpr std::size_t kFirst = 33;
  constexpr std::size_t kCount = 94;
  std::string code;
  do {
    code.push_back(static_cast<char>(kFirst + (index % kCount)));
    index /= kCount;
  } while (index > 0);
  return code;
}

}  // namespace

int VcdWriter::declare(const std::string& scope, const std::string& name) {
  if (started_) {
    throw std::logic_error("a VCD's signals are declared before its first change");
  }
  names_.push_back(Declared{scope, name, codeOf(names_.size())});
  return static_cast<int>(names_.size() - 1);
}

void VcdWriter::start() {
  out_ << "$version kit $end\n$timescale 1ns $end\n";
  std::string scope;
  for (const Declared& d : names_) {
    // A module opens whenever the scope differs from the previous signal's, so one board's signals
    // are declared in a row.
    if (d.scope != scope) {
      if (!scope.empty()) {
        out_ << "$upscope $end\n";
      }
      scope = d.scope;
      out_ << "$scope module " << scope << " $end\n";
    }
    out_ << "$var wire 1 " << d.code << " " << d.name << " $end\n";
  }
  if (!scope.empty()) {
    out_ << "$upscope $end\n";
  }
  out_ << "$enddefinitions $end\n#0\n$dumpvars\n";
  for (const Declared& d : names_) {
    out_ << "0" << d.code << "\n";
  }
  out_ << "$end\n";
  levels_.assign(names_.size(), false);
  started_ = true;
}

void VcdWriter::change(vchip::Nanos time, int signal, bool level) {
  const auto index = static_cast<std::size_t>(signal);
  // Repeated levels are dropped before the time check, so callers may report a level again freely.
  if (levels_.at(index) == level) {
    return;
  }
  if (time < time_) {
    throw std::logic_error("a VCD's changes come in time order");
  }
  // anyChange_ lets a first change at time 0 write its own time mark.
  if (time != time_ || !anyChange_) {
    out_ << "#" << time << "\n";
    time_ = time;
    anyChange_ = true;
  }
  out_ << (level ? '1' : '0') << names_[index].code << "\n";
  levels_[index] = level;
}

}  // namespace kit
