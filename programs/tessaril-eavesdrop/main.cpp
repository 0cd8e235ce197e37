// tessaril-eavesdrop: recovers the parties' final value from the sizes and
// the two public values alone. Read from a Tessaril printout on standard
// input (lines 1, 6 and 13), it is checked against the final values the
// parties printed (lines 21 and 27); given as operands, it stands alone.
// -candidates describes instead the space that holds a party's final value
// whatever the size (DA's, or ALICE's in a printout), or says whether a
// value lies in it.
//
// Exit status, printout: 0 when the recovered value equals both; 1 when the
// parties did not agree or the recovered value differs; 2 when the input is
// not a printout (nothing is written to standard output).
// Public values: 0 when the recovered value is every such exchange's final
// value (an agreeing size, p in 0..s); 1 when it need not be. -candidates: 0,
// or for a VALUE 0 when it is a candidate and 1 when not (a printout's
// errors as above); 3 when the library does not take the sizes. All: 1 when
// standard output fails or memory runs short ("<program>: out of memory");
// 2 for a bad option or operand.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <ostream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <tessarilkex/agreement.hpp>
#include <tessarilkex/eavesdrop.hpp>
#include <utility>
#include <vector>

#include "checked_stdout.hpp"
#include "flags.hpp"
#include "out_of_memory.hpp"
#include "printout_layout.hpp"
#include "printout_reader.hpp"
#include "quote.hpp"
#include "size_flags.hpp"

namespace {

namespace printout = tessaril::printout;

constexpr std::string_view kName = "tessaril-eavesdrop";  // when started without even a name
constexpr int kRefusedStatus = 3;

void complain(std::string_view program, const std::string& problem) {
  std::fprintf(stderr, "%.*s: %s\n", static_cast<int>(program.size()), program.data(),
               problem.c_str());
}

// v in hexadecimal, the buffer allocated here: GMP's own would end the
// process when memory is short, where this throws std::bad_alloc.
std::string hexOf(const mpz_class& v) {
  std::string text(mpz_sizeinbase(v.get_mpz_t(), 16) + 2, '\0');
  mpz_get_str(text.data(), 16, v.get_mpz_t());
  text.resize(std::strlen(text.c_str()));
  return text;
}

int eavesdropOnPrintout(std::string_view program, const printout::Printout& seen) {
  const mpz_class recovered = tessarilkex::eavesdrop(seen.aliceD, seen.bobD, seen.s, seen.p);
  tessaril::CheckedStdout checkedOut;
  checkedOut.stream() << "fa:" << hexOf(recovered) << '\n';
  if (const int status = checkedOut.finish(program); status != 0) return status;

  if (seen.aliceFa != seen.bobFa) {
    complain(program,
             "the parties did not agree (lines 21 and 27 differ), as happens when s is not an "
             "agreeing size or p is outside 0..s");
    return 1;
  }
  if (recovered != seen.aliceFa) {
    complain(program, "the recovered value differs from the parties' final value (lines 21, 27)");
    return 1;
  }
  return 0;
}

// The operands of the public-values mode, read: DA, DB and, with
// -candidates, the VALUE to check.
struct PublicValues {
  std::int64_t s = 0;
  std::int64_t p = 0;
  mpz_class dA;
  mpz_class dB;
  std::optional<mpz_class> value;
};

constexpr std::string_view kOperandNames[] = {"DA", "DB", "VALUE"};

// The operands read, or the line that refuses them.
std::optional<std::string> readOperands(const std::vector<std::string_view>& operands,
                                        bool candidates, PublicValues& values) {
  const std::size_t most = candidates ? 3 : 2;
  if (operands.size() > most) return "unexpected argument " + tessaril::quote(operands[most]);
  if (operands.size() == 3) values.value.emplace();
  for (std::size_t k = 0; k < operands.size(); ++k) {
    mpz_class& target = k == 0 ? values.dA : k == 1 ? values.dB : *values.value;
    const std::string invalid = "invalid value " + tessaril::quote(operands[k]) + " for " +
                                std::string(kOperandNames[k]) + ": ";
    switch (printout::readHex(operands[k], values.s, target)) {
      case printout::HexRead::read:
        continue;
      case printout::HexRead::notHexadecimal:
        return invalid + "not hexadecimal";
      case printout::HexRead::tooManyBits:
        return invalid + "more bits than s = " + std::to_string(values.s);
    }
  }
  if (operands.size() < 2)
    return "missing public value " + std::string(kOperandNames[operands.size()]);
  return std::nullopt;
}

// Whether every exchange with these sizes and public values ends with the
// value eavesdrop() recovers; otherwise why it need not.
std::optional<std::string> whyUncertain(std::int64_t s, std::int64_t p) {
  if (s <= 1) return std::nullopt;  // every value is 0
  if (p < 0 || p > s)
    return "p = " + std::to_string(p) + " is outside 0..s (s = " + std::to_string(s) + ")";
  if (!tessarilkex::isAgreeingSize(s))
    return "s = " + std::to_string(s) + " is not an agreeing size";
  return std::nullopt;
}

int eavesdropOnValues(std::string_view program, const PublicValues& values) {
  const mpz_class recovered = tessarilkex::eavesdrop(values.dA, values.dB, values.s, values.p);
  tessaril::CheckedStdout checkedOut;
  checkedOut.stream() << "fa:" << hexOf(recovered) << '\n';
  if (const int status = checkedOut.finish(program); status != 0) return status;
  if (const std::optional<std::string> why = whyUncertain(values.s, values.p)) {
    complain(program, *why +
                          ": the parties' final values need not be this one (-candidates gives "
                          "the space that holds them)");
    return 1;
  }
  return 0;
}

int listCandidates(std::string_view program, const PublicValues& values) {
  tessaril::CheckedStdout checkedOut;
  std::ostream& out = checkedOut.stream();
  int status = 0;
  if (values.value) {
    const bool candidate =
        tessarilkex::isKeyCandidate(*values.value, values.dA, values.dB, values.s, values.p);
    out << "candidate: " << (candidate ? "yes" : "no") << '\n';
    status = candidate ? 0 : 1;
  } else {
    const tessarilkex::KeyCandidates space =
        tessarilkex::keyCandidates(values.dA, values.dB, values.s, values.p);
    out << "unknown key bits: " << space.basis.size() << '\n'
        << "offset: " << hexOf(space.offset) << '\n';
    if (space.generator != 0) {
      out << "generator: " << hexOf(space.generator) << '\n';
    } else {
      for (const mpz_class& vector : space.basis) out << "basis: " << hexOf(vector) << '\n';
    }
  }
  if (const int written = checkedOut.finish(program); written != 0) return written;
  return status;
}

int run(int argc, char** argv) {
  tessaril::FlagSet flags;
  flags.describeOperands("< printout",
                         "Recover the final value of a Tessaril printout from its public values");
  flags.describeOperands(
      "[-s bits] [-p bits] DA DB",
      "Recover it from the sizes and the public values DA and DB, in hexadecimal");
  flags.describeOperands("-candidates [-s bits] [-p bits] DA DB [VALUE]",
                         "Describe the space that holds the final value of DA's party, or say "
                         "whether VALUE lies in it");
  flags.describeOperands("-candidates < printout",
                         "Describe the space that holds ALICE's final value, from the printout's "
                         "public values");
  printout::defineSizeFlags(flags, printout::beyondSecretBound);
  flags.defineBool("candidates", false,
                   "List the key bits the public values leave unknown and the space of candidates");
  const tessaril::CommandLine command =
      flags.readCommandLine(argc, argv, kName, tessaril::Leftovers::operands);
  if (command.exitStatus) return *command.exitStatus;
  const std::string_view program = command.program;
  const bool candidates = *flags.boolean("candidates");
  PublicValues values;
  // No operand and no size: the printout on standard input, as always.
  if (command.operands.empty() && !flags.given("s") && !flags.given("p")) {
    printout::ReadOutcome read = printout::readPrintout(stdin);
    if (read.error) {
      complain(program, "line " + std::to_string(read.error->line) + ": " + read.error->problem);
      return 2;
    }
    if (!candidates) return eavesdropOnPrintout(program, *read.printout);
    values = {read.printout->s, read.printout->p, std::move(read.printout->aliceD),
              std::move(read.printout->bobD), std::nullopt};
  } else {
    values.s = *flags.int64("s");
    values.p = *flags.int64("p");
    if (const std::optional<std::string> refused =
            readOperands(command.operands, candidates, values))
      return flags.refuse(program, *refused);
    if (!candidates) return eavesdropOnValues(program, values);
  }
  try {
    return listCandidates(program, values);
  } catch (const std::length_error& why) {
    complain(program, why.what());
    return kRefusedStatus;
  }
}

}  // namespace

// Values that do not fit in memory end the run with one line, not an abort.
int main(int argc, char** argv) {
  return tessaril::endOnOutOfMemory(tessaril::programName(argc, argv, kName),
                                    [&] { return run(argc, argv); });
}
