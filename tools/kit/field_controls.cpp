/*
 * Reads a page's JSON body into a typed command, or into a Refusal saying what was wrong. The
 * small readers throw a Refusal at the first mistake, and the two public parse functions catch it
 * and return it as a value. A control passes through objectOf, then its name picks an entry of the
 * readers table, then the watcher's id is checked, and last the entry checks its own fields and
 * builds the command. Nothing is carried out here, so a refused body has no effect.
 */
#include "field_controls.h"

#include <cmath>
#include <functional>
#include <map>
#include <nlohmann/json.hpp>
#include <set>
#include <sstream>

namespace kit {

namespace {

using nlohmann::json;

constexpr int kMostDetents = 8;  // one message of a fast spin
constexpr std::size_t kMostNameLength = 64;

// The body's object, with only `allowed` keys besides "watcher" and "control".
const json& fields(const json& body, const std::set<std::string>& allowed) {
  for (const auto& [key, value] : body.items()) {
    if (key != "watcher" && key != "control" && !allowed.contains(key)) {
      throw Refusal{"unknown field \"" + key + "\"", {}};
    }
  }
  return body;
}

// The reference returned points into `body`, which must outlive its use.
const json& field(const json& body, const char* name) {
  const auto it = body.find(name);
  if (it == body.end()) {
    throw Refusal{std::string("\"") + name + "\" is missing", {}};
  }
  return *it;
}

// No conversion is made: 1 and "true" are refused like other values that are not JSON booleans.
bool flag(const json& body, const char* name) {
  const json& value = field(body, name);
  if (!value.is_boolean()) {
    throw Refusal{std::string("\"") + name + "\" must be true or false", {}};
  }
  return value.get<bool>();
}

double number(const json& body, const char* name, double low, double high) {
  const json& value = field(body, name);
  // is_number must come first: get<double> on a string throws the JSON library's own exception,
  // which the parse functions do not catch as a Refusal. Both bounds are allowed values.
  if (!value.is_number() || !std::isfinite(value.get<double>()) || value.get<double>() < low ||
      value.get<double>() > high) {
    std::ostringstream range;
    range << "\"" << name << "\" must be a number from " << low << " to " << high;
    throw Refusal{range.str(), {}};
  }
  return value.get<double>();
}

std::string text(const json& body, const char* name) {
  const json& value = field(body, name);
  if (!value.is_string()) {
    throw Refusal{std::string("\"") + name + "\" must be a string", {}};
  }
  return value.get<std::string>();
}

// Requires the field, a string in it and the id's form, in that order, so that each mistake gets
// its own message.
std::string watcherOf(const json& body) {
  std::string watcher = text(body, "watcher");
  if (!isWatcherId(watcher)) {
    throw Refusal{"\"watcher\" is not a watcher's id", {}};
  }
  return watcher;
}

json objectOf(std::string_view body) {
  // With false as the last argument a syntax error gives a discarded value instead of an
  // exception, which is why it is tested before the type.
  json parsed = json::parse(body, nullptr, false);
  if (parsed.is_discarded()) {
    throw Refusal{"the body is not JSON", {}};
  }
  if (!parsed.is_object()) {
    throw Refusal{"the body is not a JSON object", {}};
  }
  return parsed;
}

FieldCommand scenarioCommand(const json& body) {
  fields(body, {"name", "text"});
  std::string name = body.contains("name") ? text(body, "name") : std::string("scenario");
  if (name.empty() || name.size() > kMostNameLength) {
    throw Refusal{"\"name\" must have 1 to 64 characters", {}};
  }
  // The text is parsed while still whole and moved into the command afterwards, so the command
  // carries both the written scenario and its parsed form.
  std::string written = text(body, "text");
  auto parsed = parseScenario(written);
  if (auto* errors = std::get_if<std::vector<ScenarioError>>(&parsed)) {
    throw Refusal{"the scenario has mistakes", std::move(*errors)};
  }
  return command::RunScenario{std::move(name), std::move(written), std::get<Scenario>(std::move(parsed))};
}

using Reader = std::function<FieldCommand(const json&)>;

// Built at the first call and constant from then on. The key is the "control" value, and each
// entry names the fields it allows, so a new control needs its entry here and a command type to
// return.
const std::map<std::string, Reader, std::less<>>& readers() {
  static const std::map<std::string, Reader, std::less<>> table{
      {"knob",
       [](const json& b) -> FieldCommand {
         // Read as a double so that a fraction is refused rather than cut off: 2.5 is in range,
         // but trunc gives 2 and the two differ. 3.0 passes as 3.
         const double detents = number(fields(b, {"detents"}), "detents", -kMostDetents, kMostDetents);
         if (detents == 0.0 || std::trunc(detents) != detents) {
           throw Refusal{"\"detents\" must be a whole number other than 0", {}};
         }
         return command::Knob{static_cast<int>(detents)};
       }},
      {"button", [](const json& b) -> FieldCommand { return command::Button{flag(fields(b, {"down"}), "down")}; }},
      {"press",
       [](const json& b) -> FieldCommand {
         // Called only for its check: this control has no fields of its own, so an extra one is
         // refused.
         fields(b, {});
         return command::Press{};
       }},
      {"walk",
       [](const json& b) -> FieldCommand {
         return command::Walk{number(fields(b, {"by"}), "by", -WebField::kMaxDistanceM, WebField::kMaxDistanceM)};
       }},
      {"walkTo",
       [](const json& b) -> FieldCommand {
         return command::WalkTo{number(fields(b, {"metres"}), "metres", 0.0, WebField::kMaxDistanceM)};
       }},
      {"liftoff",
       [](const json& b) -> FieldCommand { return command::LiftOff{flag(fields(b, {"lifted"}), "lifted")}; }},
      {"jammer", [](const json& b) -> FieldCommand { return command::Jammer{flag(fields(b, {"on"}), "on")}; }},
      {"pause", [](const json& b) -> FieldCommand { return command::Pause{flag(fields(b, {"on"}), "on")}; }},
      {"speed",
       [](const json& b) -> FieldCommand {
         return command::Speed{number(fields(b, {"value"}), "value", WebField::kMinSpeed, WebField::kMaxSpeed)};
       }},
      {"restart",
       [](const json& b) -> FieldCommand {
         fields(b, {});
         return command::Restart{};
       }},
      {"scenario", scenarioCommand},
  };
  return table;
}

}  // namespace

bool isWatcherId(std::string_view text) {
  return text.size() == 32 && text.find_first_not_of("0123456789abcdef") == std::string_view::npos;
}

std::variant<Control, Refusal> parseControl(std::string_view body) {
  try {
    // Kept in a local because the readers work on references into it.
    const json parsed = objectOf(body);
    const std::string name = text(parsed, "control");
    const auto reader = readers().find(name);
    if (reader == readers().end()) {
      return Refusal{"unknown control \"" + name + "\"", {}};
    }
    std::string watcher = watcherOf(parsed);
    // The reader may throw a Refusal as well, so this call has to stay inside the try.
    return Control{std::move(watcher), reader->second(parsed)};
  } catch (Refusal& refusal) {
    return std::move(refusal);
  }
}

std::variant<DriveRequest, Refusal> parseDriveRequest(std::string_view body) {
  try {
    const json parsed = objectOf(body);
    // fields() would let "control" through, which has no place in this request, so the keys are
    // checked here.
    for (const auto& [key, value] : parsed.items()) {
      if (key != "watcher" && key != "take") {
        throw Refusal{"unknown field \"" + key + "\"", {}};
      }
    }
    return DriveRequest{watcherOf(parsed), flag(parsed, "take")};
  } catch (Refusal& refusal) {
    return std::move(refusal);
  }
}

}  // namespace kit
