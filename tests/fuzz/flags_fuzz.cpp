// The flag set on any argument vector (the input split on NUL bytes; the first
// piece is the program name), set up twice: as Tessaril sets it up (-s with a
// bound check, then -p), and the same with the boolean flags -q (default
// false) and -y (default true) beside them.
//
// Each run must end in exactly the outcome, values and diagnostic that an
// independent model of the reading rules predicts (parsed values, a help
// request, or one of the four diagnostics), with nothing written to standard
// output; every integer that parses must survive a trip through decimal text.
#include <gmpxx.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <iostream>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "flags.hpp"
#include "fuzz_check.hpp"
#include "quote.hpp"

namespace {

using tessaril::FlagSet;
using Status = tessaril::ParseOutcome::Status;

constexpr std::int64_t kDefaultS = 256;
constexpr std::int64_t kDefaultP = 64;
constexpr std::int64_t kMaxS = std::int64_t{1} << 26;
constexpr std::string_view kTooLarge = "exceeds the bound";

FlagSet tessarilFlags() {
  FlagSet flags;
  flags.defineInt64("s", kDefaultS, "Size in bits of secret (fa,fa2)",
                    [](std::int64_t v) -> std::optional<std::string> {
                      if (v <= kMaxS) return std::nullopt;
                      return std::string(kTooLarge);
                    });
  flags.defineInt64("p", kDefaultP, "Size in bits of shared public portion (b,b2)");
  return flags;
}

FlagSet withBoolFlags() {
  FlagSet flags = tessarilFlags();
  flags.defineBool("y", true, "Yes");
  flags.defineBool("q", false, "Quiet");
  return flags;
}

// Standard output goes to a private file, so its size shows whether a run
// wrote anything to it (through stdio, iostreams or the descriptor).
class StdoutProbe {
 public:
  StdoutProbe() {
    std::fflush(stdout);
    std::cout.flush();
    file_ = std::tmpfile();
    FUZZ_CHECK(file_ != nullptr && ::dup2(::fileno(file_), STDOUT_FILENO) == STDOUT_FILENO);
  }
  off_t written() const {
    std::fflush(stdout);
    std::cout.flush();
    struct stat st {};
    FUZZ_CHECK(::fstat(STDOUT_FILENO, &st) == 0);
    return st.st_size;
  }

 private:
  std::FILE* file_;
};

// The integer grammar, checked digit by digit and converted by GMP, which
// knows nothing of 64-bit limits.
struct ModelInt {
  std::optional<std::int64_t> value;
  std::string_view failure;  // "invalid syntax" or "value out of range" when no value
};

ModelInt modelParseInt(std::string_view text) {
  std::string_view rest = text;
  bool negative = false;
  if (!rest.empty() && (rest.front() == '+' || rest.front() == '-')) {
    negative = rest.front() == '-';
    rest.remove_prefix(1);
  }
  int base = 10;
  if (rest.size() >= 2 && rest[0] == '0' && (rest[1] == 'x' || rest[1] == 'X')) {
    base = 16;
    rest.remove_prefix(2);
  } else if (rest.size() >= 2 && rest[0] == '0') {
    base = 8;
    rest.remove_prefix(1);
  }
  if (rest.empty()) return {std::nullopt, "invalid syntax"};
  for (const char c : rest) {
    const bool ok = base == 16
                        ? (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F')
                    : base == 8 ? c >= '0' && c <= '7'
                                : c >= '0' && c <= '9';
    if (!ok) return {std::nullopt, "invalid syntax"};
  }
  mpz_class v(std::string(rest), base);
  if (negative) v = -v;
  if (v < mpz_class(std::to_string(std::numeric_limits<std::int64_t>::min())) ||
      v > mpz_class(std::to_string(std::numeric_limits<std::int64_t>::max())))
    return {std::nullopt, "value out of range"};
  return {static_cast<std::int64_t>(v.get_si()), {}};
}

// A boolean is "1" or "0", or "t", "true", "f" or "false" written all in
// lower case, all in upper case, or with only its first letter upper case.
std::optional<bool> modelParseBool(std::string_view text) {
  if (text == "1") return true;
  if (text == "0") return false;
  for (const std::string_view word : {"t", "true", "f", "false"}) {
    std::string upper(word), capital(word);
    for (char& c : upper) c = static_cast<char>(c - 'a' + 'A');
    capital[0] = upper[0];
    if (text == word || text == upper || text == capital) return word.front() == 't';
  }
  return std::nullopt;
}

struct ModelFlag {
  std::string_view name;
  bool boolean;
  std::int64_t defaultValue;  // 0 or 1 for a boolean
};
using ModelFlags = std::vector<ModelFlag>;

const ModelFlags kTessarilModel = {{"s", false, kDefaultS}, {"p", false, kDefaultP}};
const ModelFlags kBoolModel = {
    {"s", false, kDefaultS}, {"p", false, kDefaultP}, {"q", true, 0}, {"y", true, 1}};

struct ModelOutcome {
  Status status = Status::parsed;
  std::string message;
  std::size_t consumed = 0;
  std::vector<std::int64_t> values;  // in the order of the model's flags
};

ModelOutcome modelParse(const ModelFlags& model, const std::vector<std::string_view>& args) {
  ModelOutcome out;
  for (const ModelFlag& f : model) out.values.push_back(f.defaultValue);
  const auto fail = [&](std::string message) {
    out.status = Status::failed;
    out.message = std::move(message);
    return out;
  };
  std::size_t i = 0;
  while (i < args.size()) {
    const std::string_view arg = args[i];
    if (arg.size() < 2 || arg[0] != '-') break;
    std::size_t dashes = 1;
    if (arg[1] == '-') {
      dashes = 2;
      if (arg.size() == 2) {
        ++i;
        break;
      }
    }
    std::string_view name = arg.substr(dashes);
    if (name.front() == '-' || name.front() == '=')
      return fail("bad flag syntax: " + std::string(arg));
    ++i;
    std::optional<std::string_view> value;
    if (const auto eq = name.find('='); eq != std::string_view::npos) {
      value = name.substr(eq + 1);
      name = name.substr(0, eq);
    }
    std::size_t index = 0;
    while (index < model.size() && model[index].name != name) ++index;
    if (index == model.size()) {
      if (name == "h" || name == "help") {
        out.status = Status::helpRequested;
        return out;
      }
      return fail("flag provided but not defined: -" + std::string(name));
    }
    if (model[index].boolean && !value) {
      out.values[index] = 1;
      continue;
    }
    if (!value) {
      if (i == args.size()) return fail("flag needs an argument: -" + std::string(name));
      value = args[i++];
    }
    const std::string prefix =
        "invalid value " + tessaril::quote(*value) + " for flag -" + std::string(name) + ": ";
    if (model[index].boolean) {
      const std::optional<bool> parsed = modelParseBool(*value);
      if (!parsed)
        return fail(prefix + "parse bool: parsing " + tessaril::quote(*value) + ": invalid syntax");
      out.values[index] = *parsed ? 1 : 0;
      continue;
    }
    const ModelInt parsed = modelParseInt(*value);
    if (!parsed.value)
      return fail(prefix + "parse int64: parsing " + tessaril::quote(*value) + ": " +
                  std::string(parsed.failure));
    if (name == "s" && *parsed.value > kMaxS) return fail(prefix + std::string(kTooLarge));
    out.values[index] = *parsed.value;
  }
  out.consumed = i;
  return out;
}

std::vector<std::string_view> splitOnNul(std::string_view input) {
  std::vector<std::string_view> pieces;
  for (;;) {
    const std::size_t nul = input.find('\0');
    pieces.push_back(input.substr(0, nul));
    if (nul == std::string_view::npos) return pieces;
    input.remove_prefix(nul + 1);
  }
}

constexpr std::string_view kUsageOfP =
    "  -p int\n"
    "    \tSize in bits of shared public portion (b,b2) (default 64)\n";
constexpr std::string_view kUsageOfS =
    "  -s int\n"
    "    \tSize in bits of secret (fa,fa2) (default 256)\n";

std::string expectedUsage(std::string_view program, bool withBools) {
  std::string text = "Usage of " + std::string(program) + ":\n";
  text += kUsageOfP;
  if (withBools) text += "  -q\n    \tQuiet\n";
  text += kUsageOfS;
  if (withBools) text += "  -y\n    \tYes (default true)\n";
  return text;
}

// One parse of args by flags, against the model's prediction.
void checkAgainstModel(FlagSet flags, const ModelFlags& model,
                       const std::vector<std::string_view>& args) {
  const tessaril::ParseOutcome outcome = flags.parse(args);
  const ModelOutcome expected = modelParse(model, args);
  FUZZ_CHECK(outcome.status == expected.status);
  FUZZ_CHECK(outcome.message == expected.message);
  // Values read before an error or a help request stay set.
  for (std::size_t k = 0; k < model.size(); ++k) {
    const ModelFlag& f = model[k];
    if (f.boolean) {
      FUZZ_CHECK(flags.boolean(f.name) == (expected.values[k] != 0));
      FUZZ_CHECK(flags.int64(f.name) == std::nullopt);
    } else {
      FUZZ_CHECK(flags.int64(f.name) == expected.values[k]);
      FUZZ_CHECK(flags.boolean(f.name) == std::nullopt);
    }
  }
  if (outcome.status == Status::parsed) FUZZ_CHECK(outcome.consumed == expected.consumed);
}

void checkDecimalRoundTrip(std::int64_t v, std::string_view flag) {
  const std::string text = std::to_string(v);
  const tessaril::Int64Parse back = tessaril::parseInt64(text);
  FUZZ_CHECK(back.value == v);
  FlagSet again = tessarilFlags();
  const std::string_view args[] = {flag, text};
  FUZZ_CHECK(again.parse(args).status == Status::parsed);
  FUZZ_CHECK(again.int64(flag.substr(1)) == v);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const StdoutProbe stdoutProbe;
  const off_t before = stdoutProbe.written();

  const std::vector<std::string_view> pieces =
      splitOnNul({reinterpret_cast<const char*>(data), size});
  const std::string_view program = pieces.front();
  const std::vector<std::string_view> args(pieces.begin() + 1, pieces.end());

  checkAgainstModel(tessarilFlags(), kTessarilModel, args);
  checkAgainstModel(withBoolFlags(), kBoolModel, args);
  FUZZ_CHECK(tessarilFlags().usage(program) == expectedUsage(program, false));
  FUZZ_CHECK(withBoolFlags().usage(program) == expectedUsage(program, true));

  for (const std::string_view arg : args) {
    const tessaril::BoolParse boolean = tessaril::parseBool(arg);
    FUZZ_CHECK(boolean.value == modelParseBool(arg));
    if (!boolean.value)
      FUZZ_CHECK(boolean.error ==
                 "parse bool: parsing " + tessaril::quote(arg) + ": invalid syntax");

    const ModelInt model = modelParseInt(arg);
    const tessaril::Int64Parse parsed = tessaril::parseInt64(arg);
    FUZZ_CHECK(parsed.value == model.value);
    if (!model.value)
      FUZZ_CHECK(parsed.error == "parse int64: parsing " + tessaril::quote(arg) + ": " +
                                     std::string(model.failure));
    if (parsed.value) checkDecimalRoundTrip(*parsed.value, *parsed.value <= kMaxS ? "-s" : "-p");
  }
  FUZZ_CHECK(stdoutProbe.written() == before);
  return 0;
}
