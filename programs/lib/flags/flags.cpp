#include "flags.hpp"

#include <algorithm>
#include <cstdio>
#include <limits>
#include <utility>

#include "quote.hpp"

namespace tessaril {
namespace {

int digitValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return 99;
}

// -h, -help, --h or --help, with or without "=value"; `name` follows the dashes.
bool isHelpRequest(std::string_view name) {
  name = name.substr(0, name.find('='));
  return name == "h" || name == "help";
}

// invalid value <quoted text> for flag -<name>: <reason>
std::string invalidValueLine(std::string_view text, std::string_view name,
                             std::string_view reason) {
  std::string line = "invalid value ";
  line += quote(text);
  line += " for flag -";
  line += name;
  line += ": ";
  line += reason;
  return line;
}

std::string parseError(std::string_view conversion, std::string_view text, std::string_view what) {
  std::string reason(conversion);
  reason += ": parsing ";
  reason += quote(text);
  reason += ": ";
  reason += what;
  return reason;
}

}  // namespace

Int64Parse parseInt64(std::string_view text) {
  std::string_view digits = text;
  bool negative = false;
  if (!digits.empty() && (digits.front() == '+' || digits.front() == '-')) {
    negative = digits.front() == '-';
    digits.remove_prefix(1);
  }
  unsigned base = 10;
  if (digits.size() >= 2 && digits[0] == '0' && (digits[1] == 'x' || digits[1] == 'X')) {
    base = 16;
    digits.remove_prefix(2);
  } else if (digits.size() >= 2 && digits[0] == '0') {
    base = 8;
    digits.remove_prefix(1);
  }
  if (digits.empty()) return {std::nullopt, parseError("parse int64", text, "invalid syntax")};

  // Accumulate the magnitude unsigned; syntax is judged over the whole text
  // before range, so "99999999999999999999x" is a syntax error.
  constexpr std::uint64_t magnitudeLimit = std::uint64_t{1} << 63;  // |INT64_MIN|
  std::uint64_t magnitude = 0;
  bool tooLarge = false;
  for (const char c : digits) {
    const int d = digitValue(c);
    if (d >= static_cast<int>(base))
      return {std::nullopt, parseError("parse int64", text, "invalid syntax")};
    if (tooLarge) continue;
    if (magnitude > (magnitudeLimit - static_cast<unsigned>(d)) / base) {
      tooLarge = true;
      continue;
    }
    magnitude = magnitude * base + static_cast<unsigned>(d);
  }
  if (tooLarge || (!negative && magnitude == magnitudeLimit)) {
    return {std::nullopt, parseError("parse int64", text, "value out of range")};
  }
  if (negative) {
    // Two's complement negation in unsigned arithmetic, then the (defined
    // since C++20) conversion: covers INT64_MIN without a signed overflow.
    return {static_cast<std::int64_t>(std::uint64_t{0} - magnitude), {}};
  }
  return {static_cast<std::int64_t>(magnitude), {}};
}

BoolParse parseBool(std::string_view text) {
  for (const std::string_view yes : {"1", "t", "T", "true", "TRUE", "True"}) {
    if (text == yes) return {true, {}};
  }
  for (const std::string_view no : {"0", "f", "F", "false", "FALSE", "False"}) {
    if (text == no) return {false, {}};
  }
  return {std::nullopt, parseError("parse bool", text, "invalid syntax")};
}

bool FlagSet::defineInt64(std::string name, std::int64_t defaultValue, std::string usage,
                          Int64Check check) {
  return define({std::move(name), std::move(usage), Kind::int64, defaultValue, defaultValue,
                 std::move(check)});
}

bool FlagSet::defineBool(std::string name, bool defaultValue, std::string usage) {
  return define({std::move(name), std::move(usage), Kind::boolean, defaultValue, defaultValue, {}});
}

bool FlagSet::define(Flag flag) {
  if (flag.name.empty() || flag.name.front() == '-' || flag.name.find('=') != std::string::npos ||
      indexOf(flag.name) != flags_.size()) {
    return false;
  }
  flags_.push_back(std::move(flag));
  return true;
}

std::size_t FlagSet::indexOf(std::string_view name) const {
  const auto it =
      std::find_if(flags_.begin(), flags_.end(), [&](const Flag& f) { return f.name == name; });
  return static_cast<std::size_t>(it - flags_.begin());
}

std::optional<std::int64_t> FlagSet::valueOf(std::string_view name, Kind kind) const {
  const std::size_t index = indexOf(name);
  if (index == flags_.size() || flags_[index].kind != kind) return std::nullopt;
  return flags_[index].value;
}

std::optional<std::int64_t> FlagSet::int64(std::string_view name) const {
  return valueOf(name, Kind::int64);
}

std::optional<bool> FlagSet::boolean(std::string_view name) const {
  const std::optional<std::int64_t> value = valueOf(name, Kind::boolean);
  if (!value) return std::nullopt;
  return *value != 0;
}

ParseOutcome FlagSet::parse(std::span<const std::string_view> args) {
  ParseOutcome outcome;
  const auto fail = [&](std::string message) {
    outcome.status = ParseOutcome::Status::failed;
    outcome.message = std::move(message);
    return outcome;
  };

  std::size_t& next = outcome.consumed;
  while (next < args.size()) {
    const std::string_view arg = args[next];
    if (arg.size() < 2 || arg[0] != '-') break;
    std::size_t dashes = 1;
    if (arg[1] == '-') {
      dashes = 2;
      if (arg.size() == 2) {
        ++next;
        break;
      }
    }
    std::string_view name = arg.substr(dashes);
    if (flags_.empty() && !isHelpRequest(name)) break;
    if (name.empty() || name.front() == '-' || name.front() == '=') {
      return fail("bad flag syntax: " + std::string(arg));
    }
    ++next;

    std::optional<std::string_view> value;
    if (const std::size_t eq = name.find('='); eq != std::string_view::npos) {
      value = name.substr(eq + 1);
      name = name.substr(0, eq);
    }

    const std::size_t index = indexOf(name);
    if (index == flags_.size()) {
      if (isHelpRequest(name)) {
        outcome.status = ParseOutcome::Status::helpRequested;
        return outcome;
      }
      return fail("flag provided but not defined: -" + std::string(name));
    }
    Flag& flag = flags_[index];
    const auto invalid = [&](std::string_view reason) {
      return fail(invalidValueLine(*value, name, reason));
    };
    const auto accept = [&](std::int64_t parsed, std::string_view text) {
      flag.value = parsed;
      flag.text = text;
      flag.given = true;
    };

    if (flag.kind == Kind::boolean) {
      if (!value) {
        accept(1, "true");
        continue;
      }
      const BoolParse parsed = parseBool(*value);
      if (!parsed.value) return invalid(parsed.error);
      accept(*parsed.value ? 1 : 0, *value);
      continue;
    }

    if (!value) {
      if (next == args.size()) return fail("flag needs an argument: -" + std::string(name));
      value = args[next++];
    }
    const Int64Parse parsed = parseInt64(*value);
    if (!parsed.value) return invalid(parsed.error);
    if (flag.check) {
      if (std::optional<std::string> refused = flag.check(*parsed.value)) return invalid(*refused);
    }
    accept(*parsed.value, *value);
  }
  return outcome;
}

bool FlagSet::given(std::string_view name) const {
  const std::size_t index = indexOf(name);
  return index != flags_.size() && flags_[index].given;
}

std::string FlagSet::invalidValue(std::string_view name, std::string_view reason) const {
  const std::size_t index = indexOf(name);
  if (index == flags_.size()) return invalidValueLine("", name, reason);
  const Flag& flag = flags_[index];
  if (flag.given) return invalidValueLine(flag.text, name, reason);
  if (flag.kind == Kind::boolean)
    return invalidValueLine(flag.value != 0 ? "true" : "false", name, reason);
  return invalidValueLine(std::to_string(flag.value), name, reason);
}

void FlagSet::checkTogether(CombinedCheck check) {
  combinedChecks_.push_back(std::move(check));
}

std::string FlagSet::usage(std::string_view programName) const {
  std::vector<const Flag*> sorted;
  sorted.reserve(flags_.size());
  for (const Flag& f : flags_) sorted.push_back(&f);
  std::sort(sorted.begin(), sorted.end(),
            [](const Flag* x, const Flag* y) { return x->name < y->name; });

  std::string text = "Usage of ";
  text += programName;
  text += ":\n";
  for (const auto& [operands, help] : operands_) {
    text += "  ";
    text += programName;
    text += " ";
    text += operands;
    text += "\n    \t";
    text += help;
    text += "\n";
  }
  for (const Flag* f : sorted) {
    text += "  -" + f->name;
    // Four spaces before the tab line the help texts up for 4- and 8-column tab stops.
    if (f->kind == Kind::boolean) {
      text += "\n    \t" + f->usage;
      if (f->defaultValue != 0) text += " (default true)";
      text += "\n";
    } else {
      text += " int\n    \t" + f->usage;
      if (f->defaultValue != 0) text += " (default " + std::to_string(f->defaultValue) + ")";
      text += "\n";
    }
  }
  return text;
}

std::string_view programName(int argc, const char* const* argv, std::string_view fallback) {
  return argc > 0 && argv[0] ? std::string_view(argv[0]) : fallback;
}

void FlagSet::describeOperands(std::string operands, std::string help) {
  operands_.emplace_back(std::move(operands), std::move(help));
}

int FlagSet::refuse(std::string_view programName, std::string_view line) const {
  std::string text(line);
  text += "\n";
  text += usage(programName);
  std::fwrite(text.data(), 1, text.size(), stderr);
  return 2;
}

CommandLine FlagSet::readCommandLine(int argc, const char* const* argv,
                                     std::string_view fallbackName, Leftovers leftovers) {
  const std::string_view program = programName(argc, argv, fallbackName);
  std::vector<std::string_view> args;
  for (int k = 1; k < argc; ++k) args.emplace_back(argv[k]);

  ParseOutcome outcome = parse(args);
  if (outcome.status == ParseOutcome::Status::parsed && leftovers == Leftovers::refuse &&
      outcome.consumed < args.size()) {
    outcome.status = ParseOutcome::Status::failed;
    outcome.message = "unexpected argument " + quote(args[outcome.consumed]);
  }
  for (const CombinedCheck& check : combinedChecks_) {
    if (outcome.status != ParseOutcome::Status::parsed) break;
    if (std::optional<std::string> refused = check(*this)) {
      outcome.status = ParseOutcome::Status::failed;
      outcome.message = std::move(*refused);
    }
  }
  if (outcome.status == ParseOutcome::Status::parsed) {
    CommandLine command{program, std::nullopt, {}};
    if (leftovers == Leftovers::operands)
      command.operands.assign(args.begin() + static_cast<std::ptrdiff_t>(outcome.consumed),
                              args.end());
    return command;
  }
  if (outcome.status == ParseOutcome::Status::failed)
    return {program, refuse(program, outcome.message), {}};
  const std::string text = usage(program);
  std::fwrite(text.data(), 1, text.size(), stderr);
  return {program, 2, {}};
}

}  // namespace tessaril
