/*
 * Turns a finished run's summary into one line of text for people and one of JSON. Both formatters
 * take the same path: totals are divided by the configured seconds, latencies are scaled from
 * nanoseconds, and the result is printed into a stack buffer and returned as a string. They keep
 * no state, so either can be called alone.
 */
#include "report.hpp"

#include <cstdio>

namespace echoload {
namespace {

const char* modeName(Mode mode) {
  switch (mode) {
    case Mode::pingPong:
      return "ping-pong";
    case Mode::bulk:
      return "bulk";
    case Mode::hold:
      return "hold";
  }
  // Reached only by a value without a case; leaving out a default lets compilers warn when a new
  // Mode lacks one.
  return "?";
}

// Converts before dividing to keep the fraction: 1500 ns gives 1.5.
double micros(std::uint64_t nanoseconds) {
  return static_cast<double>(nanoseconds) / 1000.0;
}

struct Rates {
  double roundTrips;
  double megabytes;
};

// 50000 round trips and 320000000 bytes over 10 s give 5000 and 32.0.
Rates rates(const Summary& s) {
  return {static_cast<double>(s.tally.roundTrips) / s.options.seconds,
          static_cast<double>(s.tally.bytes) / s.options.seconds / 1e6};
}

}  // namespace

std::string humanLine(const Summary& s) {
  const Rates r = rates(s);
  const Histogram& h = s.tally.latency;
  // Bulk sessions are never given options.size, so their block size is shown instead.
  const unsigned size = s.options.mode == Mode::bulk ? bulkWrite : s.options.size;
  char line[512];
  // The casts match %llu, since std::uint64_t is unsigned long on some platforms.
  std::snprintf(
      line, sizeof line,
      "%s: %u conns x %u B, pipeline %u, %u threads, %.1f s: %.0f round trips/s, %.1f MB/s, "
      "latency us p50 %.1f p99 %.1f p999 %.1f max %.1f; connect errors %llu, short reads "
      "%llu, lost bytes %llu, mismatches %llu: %s",
      modeName(s.options.mode), s.options.conns, size, s.options.pipeline, s.threads,
      s.options.seconds, r.roundTrips, r.megabytes, micros(h.percentile(0.50)),
      micros(h.percentile(0.99)), micros(h.percentile(0.999)), micros(h.max()),
      static_cast<unsigned long long>(s.tally.connectErrors),
      static_cast<unsigned long long>(s.tally.shortReads),
      static_cast<unsigned long long>(s.tally.lostBytes),
      static_cast<unsigned long long>(s.tally.mismatches),
      s.tally.intact() ? "every byte intact" : "FAILED");
  return line;
}

std::string jsonLine(const Summary& s) {
  const Rates r = rates(s);
  const Histogram& h = s.tally.latency;
  const unsigned size = s.options.mode == Mode::bulk ? bulkWrite : s.options.size;
  // snprintf cuts longer text, which would lose the closing brace, so new fields must still fit.
  char line[768];
  std::snprintf(
      line, sizeof line,
      "{\"mode\":\"%s\",\"conns\":%u,\"connected\":%llu,\"size\":%u,\"pipeline\":%u,"
      "\"threads\":%u,\"seconds\":%.3f,\"round_trips\":%llu,\"round_trips_per_s\":%.1f,"
      "\"mb_per_s\":%.3f,\"p50_us\":%.1f,\"p99_us\":%.1f,\"p999_us\":%.1f,\"max_us\":%.1f,"
      "\"connect_errors\":%llu,\"short_reads\":%llu,\"lost_bytes\":%llu,"
      "\"mismatches\":%llu,\"ok\":%s}",
      modeName(s.options.mode), s.options.conns, static_cast<unsigned long long>(s.tally.connected),
      size, s.options.pipeline, s.threads, s.options.seconds,
      static_cast<unsigned long long>(s.tally.roundTrips), r.roundTrips, r.megabytes,
      micros(h.percentile(0.50)), micros(h.percentile(0.99)), micros(h.percentile(0.999)),
      micros(h.max()), static_cast<unsigned long long>(s.tally.connectErrors),
      static_cast<unsigned long long>(s.tally.shortReads),
      static_cast<unsigned long long>(s.tally.lostBytes),
      static_cast<unsigned long long>(s.tally.mismatches), s.tally.intact() ? "true" : "false");
  return line;
}

}  // namespace echoload
