// The controls a page sends, as JSON bodies, read into the field's commands.
// Everything from outside is checked: the shape, each name, each value's type and
// range; a body that is not one whole well-formed control is refused with why.
//
//   {"watcher": "<id>", "control": "knob", "detents": -1}
//   {"watcher": "<id>", "control": "scenario", "name": "mine", "text": "0s distance 20\n..."}
#pragma once

#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "web_field.h"
#include "world/scenario.h"

namespace kit {

struct Control {
  std::string watcher;
  FieldCommand command;
};

struct DriveRequest {
  std::string watcher;
  bool take = true;  // false: give the controls back
};

struct Refusal {
  std::string message;
  std::vector<ScenarioError> scenarioErrors;  // for a scenario that does not parse
};

std::variant<Control, Refusal> parseControl(std::string_view body);
std::variant<DriveRequest, Refusal> parseDriveRequest(std::string_view body);

// A watcher's id as the server hands them out: 32 lower-case hex digits.
[[nodiscard]] bool isWatcherId(std::string_view text);

}  // namespace kit
