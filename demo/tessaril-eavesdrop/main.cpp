// tessaril-eavesdrop: reads a Tessaril printout on standard input and
// recovers the parties' final value from the sizes and the two public values
// alone (lines 1, 6 and 13), then checks it against the final values the
// parties printed (lines 21 and 27).
//
// Exit status: 0 when the recovered value equals both; 1 when the parties did
// not agree or the recovered value differs, when standard output fails, or
// when memory runs short ("<program>: out of memory");
// 2 when the input is not a printout (nothing is written to standard output).
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <ostream>
#include <string>
#include <string_view>
#include <tessarilkex/eavesdrop.hpp>

#include "checked_stdout.hpp"
#include "flags.hpp"
#include "out_of_memory.hpp"
#include "printout_reader.hpp"

namespace {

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

constexpr std::string_view kName = "tessaril-eavesdrop";  // when started without even a name

int run(int argc, char** argv) {
  // No options: the printout comes on standard input, and any argument is
  // refused rather than mistaken for a file to read.
  tessaril::FlagSet flags;
  flags.describeOperands("< printout",
                         "Recover the final value of a Tessaril printout from its public values");
  const tessaril::CommandLine command =
      flags.readCommandLine(argc, argv, kName, tessaril::Leftovers::refuse);
  if (command.exitStatus) return *command.exitStatus;
  const std::string_view program = command.program;
  const tessaril::printout::ReadOutcome read = tessaril::printout::readPrintout(stdin);
  if (read.error) {
    complain(program, "line " + std::to_string(read.error->line) + ": " + read.error->problem);
    return 2;
  }
  const tessaril::printout::Printout& seen = *read.printout;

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

}  // namespace

// A printout whose values do not fit in memory ends the run with one line,
// not an abort.
int main(int argc, char** argv) {
  return tessaril::endOnOutOfMemory(tessaril::programName(argc, argv, kName),
                                    [&] { return run(argc, argv); });
}
