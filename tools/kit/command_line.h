// Checks of the kit's command line beyond what CLI11 does itself: numbers that are
// finite and in range, seeds read as whole numbers, subcommands named when they
// are unknown, and chip images that must exist. Each refusal is a short line.
#pragma once

#include <CLI/CLI.hpp>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kit {

// A decimal number from `low` to `high`: no NaN, no infinity, nothing after it.
CLI::Validator numberFrom(double low, double high);
// A seed: a whole number from 0 to 2^64 - 1, read exactly.
CLI::Validator seedNumber();

// The complaint about the first argument when it is neither an option nor one of
// `subcommands`; none when it is fine.
std::optional<std::string> unknownSubcommand(int argc, const char* const* argv,
                                             const std::vector<std::string>& subcommands);

// The complaint when a board is asked to run its chip image and the file is missing.
std::optional<std::string> missingChipImage(const std::filesystem::path& image, std::string_view board);

}  // namespace kit
