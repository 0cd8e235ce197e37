// A set of command-line flags with 64-bit integer or boolean values.
//
// Arguments are read one at a time, the same way for every program:
//   -name value   -name=value   --name value   --name=value
// An integer value not given after "=" is the next argument, whatever it
// looks like. A boolean flag never takes the next argument: -name or --name
// sets it true, -name=false (or any form parseBool accepts) sets it as given.
// A flag given twice keeps its last value. Reading stops at the first
// argument that does not start with "-", at "-" alone, at an empty argument,
// or at "--" (which is consumed), and at the first error. A set with no
// flags reads help requests only: any other argument ends the reading there.
//
// parse() reports its outcome as data (the diagnostic line, or a request for
// help) and usage() renders the help text; neither writes anything. A
// program's main calls readCommandLine() instead, which applies the
// program's policy for arguments left over after the flags, writes the
// diagnostic and usage to standard error and says which status to end with.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tessaril {

// What parse() found.
struct ParseOutcome {
  enum class Status {
    parsed,         // every flag read was valid; values are set
    helpRequested,  // -h, -help, --h or --help (with or without "=value")
    failed,         // message holds the diagnostic
  };
  Status status = Status::parsed;
  // For failed, one line without its line feed, one of:
  //   bad flag syntax: <argument>
  //   flag provided but not defined: -<name>
  //   flag needs an argument: -<name>
  //   invalid value <quoted value> for flag -<name>: <reason>
  std::string message;
  // Number of arguments read, a dropped "--" included; the rest are left over.
  std::size_t consumed = 0;
};

/// What a program does with the arguments left over after its flags (the
/// one reading stopped at and all after it).
enum class Leftovers {
  ignore,    ///< they are not looked at
  refuse,    ///< the first is an error: "unexpected argument <quoted argument>"
  operands,  ///< they are the program's operands, in CommandLine::operands
};

/// What readCommandLine() decided for a program.
struct CommandLine {
  /// The name the program was started under (argv[0], unaltered), or the
  /// fallback name when the command line is empty.
  std::string_view program;
  /// Set (to 2) when main is to end at once: the diagnostic line and the
  /// usage, or for a help request the usage alone, are on standard error.
  /// Absent when every flag was read and the program goes on.
  std::optional<int> exitStatus;
  /// With Leftovers::operands, the arguments left over, views into argv;
  /// otherwise empty.
  std::vector<std::string_view> operands;
};

// The set of defined flags and their current values.
class FlagSet {
 public:
  // Refuses a parsed value by returning the reason (shown after
  // "invalid value ... for flag -name: "), or accepts it with nothing.
  using Int64Check = std::function<std::optional<std::string>(std::int64_t)>;

  /// Refuses a combination of values, seen once every flag has been read,
  /// by returning the whole diagnostic line (without its line feed; for a
  /// value of one flag, invalidValue() makes the flag set's own line), or
  /// accepts it with nothing.
  using CombinedCheck = std::function<std::optional<std::string>(const FlagSet&)>;

  // Defines -name, holding defaultValue until parsed, with its help text.
  // check, when given, sees every value the syntax accepts for this flag.
  // Returns false (and defines nothing) for an empty name, a name starting
  // with "-" or containing "=", or a name already defined.
  bool defineInt64(std::string name, std::int64_t defaultValue, std::string usage,
                   Int64Check check = {});

  // Defines the boolean flag -name, with the same rules for its name as
  // defineInt64. A defined flag "h" or "help", of either kind, takes that
  // name from help requests.
  bool defineBool(std::string name, bool defaultValue, std::string usage);

  /// Adds a check over several flags. readCommandLine() runs the checks in
  /// the order they were added, after every flag was read and the leftovers
  /// were accepted, and refuses the command line with the first line one
  /// returns, as it refuses a bad value: the line, the usage, status 2.
  void checkTogether(CombinedCheck check);

  // Reads args (the command line without the program name) and sets values.
  // Values set before an error stay set. Runs no check of checkTogether().
  // Cost: O(total argument length).
  ParseOutcome parse(std::span<const std::string_view> args);

  /// Adds a line to the usage text, before the flags, for a program that
  /// reads more than flags: "  <programName> <operands>", then a line of
  /// four spaces, a tab and `help` (e.g. operands "< printout"). Each call
  /// adds one, in the order of the calls.
  void describeOperands(std::string operands, std::string help);

  /// Refuses a command line as readCommandLine() refuses a bad flag, for
  /// what the program finds wrong with it afterwards (its operands, say):
  /// writes `line`, a line feed and the usage to standard error, and
  /// returns 2, the exit status to end with. Cost: that of the usage text.
  int refuse(std::string_view programName, std::string_view line) const;

  /// The command-line reading of a program's main, one call in place of an
  /// argv loop: reads argv[1..argc) with parse(), when reading stops early
  /// applies `leftovers`, then runs the checks of checkTogether(). On an
  /// error writes the diagnostic line and
  /// the usage to standard error, on a help request the usage alone, and
  /// returns exit status 2 in either case; otherwise writes nothing.
  /// `fallbackName` names the program when argc is 0. The returned program
  /// name points into argv or into fallbackName.
  /// Cost: that of parse(), plus the usage text when it is written.
  CommandLine readCommandLine(int argc, const char* const* argv, std::string_view fallbackName,
                              Leftovers leftovers);

  // The current value of the integer flag -name; nothing when no integer
  // flag of that name is defined.
  std::optional<std::int64_t> int64(std::string_view name) const;

  // The current value of the boolean flag -name; nothing when no boolean
  // flag of that name is defined.
  std::optional<bool> boolean(std::string_view name) const;

  /// Whether a parse() set the flag -name (of either kind), rather than it
  /// holding its default; false for a name not defined.
  bool given(std::string_view name) const;

  /// The flag set's line for a value of -name it refuses:
  ///   invalid value <text> for flag -<name>: <reason>
  /// with the text as the user typed it, quoted as parse() quotes it (a flag
  /// not given: its default in decimal, or true or false). Cost: O(text).
  std::string invalidValue(std::string_view name, std::string_view reason) const;

  // The help text, each line ending in a line feed:
  //   Usage of <programName>:
  //     <programName> <operands>        (for each describeOperands() call)
  //       \t<help>
  //     -<name> int
  //       \t<usage> (default <defaultValue>)
  // for an integer flag, and for a boolean one
  //     -<name>
  //       \t<usage>
  // with " (default true)" after the usage when that is its default. A zero
  // default, like a false one, is not shown: no "(default 0)". Flags
  // come in ascending byte order of name, whatever order they were defined in.
  std::string usage(std::string_view programName) const;

 private:
  enum class Kind { int64, boolean };
  struct Flag {
    std::string name;
    std::string usage;
    Kind kind;
    std::int64_t defaultValue;  // 0 or 1 for a boolean flag
    std::int64_t value;
    Int64Check check;
    std::string text{};  // the value as typed; empty until given
    bool given = false;
  };

  bool define(Flag flag);
  std::optional<std::int64_t> valueOf(std::string_view name, Kind kind) const;

  // Position of the flag called name in flags_; flags_.size() when undefined.
  std::size_t indexOf(std::string_view name) const;

  std::vector<Flag> flags_;
  std::vector<CombinedCheck> combinedChecks_;
  std::vector<std::pair<std::string, std::string>> operands_;  // operands, help
};

/// The name a program was started under: argv[0], unaltered, or `fallback`
/// when the command line is empty. Cost: O(1).
std::string_view programName(int argc, const char* const* argv, std::string_view fallback);

// The outcome of parseInt64: the value, or the reason there is none.
struct Int64Parse {
  std::optional<std::int64_t> value;
  std::string error;  // set when value is absent
};

// parseInt64(text)
// ----------------
// The integer text stands for: one optional "+" or "-", then "0x"/"0X" and
// hex digits of either case, or "0" and octal digits, or decimal digits.
// Nothing else is accepted (no spaces, separators or other prefixes). On
// failure, the reason: "parse int64: parsing <quoted text>: invalid syntax",
// or "...: value out of range" outside [-2^63, 2^63 - 1].
// Cost: O(text.size()); never throws other than std::bad_alloc.
Int64Parse parseInt64(std::string_view text);

// The outcome of parseBool: the value, or the reason there is none.
struct BoolParse {
  std::optional<bool> value;
  std::string error;  // set when value is absent
};

// parseBool(text)
// ---------------
// true for "1", "t", "T", "true", "TRUE" or "True"; false for "0", "f", "F",
// "false", "FALSE" or "False". Nothing else is accepted; the reason is then
// "parse bool: parsing <quoted text>: invalid syntax".
// Cost: O(text.size()); never throws other than std::bad_alloc.
BoolParse parseBool(std::string_view text);

}  // namespace tessaril
