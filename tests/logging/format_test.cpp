/*
 * Checks the text that FormatRecord builds for one log record: a time field, the level, the
 * message, then the attributes in the order given. The time is written in the process's local
 * zone, so each test first pins TZ through a guard object, then passes a fixed instant and
 * compares the result with literal text. The zone is process-wide state, so the guard has to be
 * alive while FormatRecord runs.
 */
#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "logging/logging.h"

namespace ledgora::logging {
namespace {

using namespace std::chrono;

// Sets TZ for one test and puts the previous zone back.
class ScopedTimeZone {
 public:
  explicit ScopedTimeZone(const char* tz) {
    // The old value is copied before setenv runs, because the pointer from getenv may stop being
    // valid once the variable changes.
    if (const char* old = std::getenv("TZ")) old_ = old;
    setenv("TZ", tz, 1);
    // The C library keeps its own parsed copy of the zone, and tzset makes it read TZ again.
    tzset();
  }
  ~ScopedTimeZone() {
    if (old_) {
      setenv("TZ", old_->c_str(), 1);
    } else {
      // An unset TZ means the system's default zone, which is not the same as an empty one, so the
      // variable is removed here.
      unsetenv("TZ");
    }
    tzset();
  }

 private:
  std::optional<std::string> old_;
};

// 2026-12-15T10:23:30.123Z
system_clock::time_point sampleTime() {
  return sys_days{year{2026} / 12 / 15} + hours{10} + minutes{23} + seconds{30} + milliseconds{123};
}

std::string timeField(const std::string& record) {
  // Relies on the time field coming first and holding no space. Without a space, find gives npos
  // and the whole record comes back.
  auto end = record.find(' ');
  return record.substr(0, end);
}

TEST(FormatRecord, WritesLocalTimeWithMillisecondsAndZoneOffset) {
  struct Case {
    const char* tz;
    const char* want;
  };
  // In POSIX zone strings a positive number means west of Greenwich, so the sign is the reverse of
  // the printed offset: EST5 turns 10:23 into 05:23 with -05:00. The +14 case also crosses
  // midnight into the 16th, and a zero offset is printed as Z.
  const Case cases[] = {
      {"UTC0", "time=2026-12-15T10:23:30.123Z"},
      {"CET-1", "time=2026-12-15T11:23:30.123+01:00"},
      {"EST5", "time=2026-12-15T05:23:30.123-05:00"},
      {"<+0530>-5:30", "time=2026-12-15T15:53:30.123+05:30"},
      {"<-0330>3:30", "time=2026-12-15T06:53:30.123-03:30"},
      {"<+14>-14", "time=2026-12-16T00:23:30.123+14:00"},
  };
  for (const auto& c : cases) {
    ScopedTimeZone zone(c.tz);
    EXPECT_EQ(timeField(FormatRecord(sampleTime(), Level::Info, "m", {})), c.want) << c.tz;
  }
}

TEST(FormatRecord, TruncatesSubMillisecondsAndPadsMilliseconds) {
  ScopedTimeZone zone("UTC0");
  auto base = sys_days{year{2026} / 1 / 2} + hours{3} + minutes{4} + seconds{5};
  // 7999 microseconds are 7.999 ms: cutting gives 007, while rounding would give 008.
  EXPECT_EQ(timeField(FormatRecord(base + microseconds{7999}, Level::Info, "m", {})),
            "time=2026-01-02T03:04:05.007Z");
  EXPECT_EQ(timeField(FormatRecord(base, Level::Info, "m", {})), "time=2026-01-02T03:04:05.000Z");
}

TEST(FormatRecord, WritesLevelMessageAndAttributesInOrder) {
  ScopedTimeZone zone("CET-1");
  std::string got = FormatRecord(sampleTime(), Level::Warn, "ledgora starting",
                                 {{"version", "v1.3.8"},
                                  {"dataDir", "/home/ann/My Data/Ledgora"},
                                  {"microsoftStore", false},
                                  {"generated", 3},
                                  {"err", ledgora::Error{"open database: disk I/O error"}}});
  EXPECT_EQ(got,
            "time=2026-12-15T11:23:30.123+01:00 level=WARN msg=\"ledgora starting\" "
            "version=v1.3.8 dataDir=\"/home/ann/My Data/Ledgora\" microsoftStore=false "
            "generated=3 err=\"open database: disk I/O error\"");

  EXPECT_EQ(FormatRecord(sampleTime(), Level::Info, "tick", {}),
            "time=2026-12-15T11:23:30.123+01:00 level=INFO msg=tick");
  EXPECT_EQ(FormatRecord(sampleTime(), Level::Error, "failed", {{"task", "sweep"}}),
            "time=2026-12-15T11:23:30.123+01:00 level=ERROR msg=failed task=sweep");
}

TEST(FormatRecord, QuotesAndEscapesValuesThatWouldBeAmbiguous) {
  struct Case {
    std::string value;
    std::string want;
  };
  // A backslash alone needs no quotes and stays single, but once a space forces quotes it is
  // doubled. The NUL case passes its length of 5, since a plain literal would end at the zero
  // byte. The last case splits its literal because the b of "break" would otherwise be read as
  // another hex digit.
  const Case cases[] = {
      {"plain", "plain"},
      {"/tmp/logs/ledgora.log", "/tmp/logs/ledgora.log"},
      {"héllo→ünïcode", "héllo→ünïcode"},
      {"back\\slash", "back\\slash"},
      {"", "\"\""},
      {"two words", "\"two words\""},
      {"a=b", "\"a=b\""},
      {"say \"hi\"", "\"say \\\"hi\\\"\""},
      {"C:\\dir with space", "\"C:\\\\dir with space\""},
      {"line\nbreak", "\"line\\nbreak\""},
      {"cr\rlf\n", "\"cr\\rlf\\n\""},
      {"tab\there", "\"tab\\there\""},
      {std::string("nul\0x", 5), "\"nul\\x00x\""},
      {"esc\x1b[31m", "\"esc\\x1b[31m\""},
      {"del\x7f", "\"del\\x7f\""},
      {"next\xc2\x85line", "\"next\\u0085line\""},
      {"para\xe2\x80\xa9sep", "\"para\\u2029sep\""},
      {"bad\xffutf8", "\"bad\\xffutf8\""},
      {"no\xc2\xa0"
       "break",
       "\"no\xc2\xa0"
       "break\""},
  };
  ScopedTimeZone zone("UTC0");
  const std::string prefix = "time=2026-12-15T10:23:30.123Z level=INFO msg=";
  for (const auto& c : cases) {
    EXPECT_EQ(FormatRecord(sampleTime(), Level::Info, "m", {{"k", c.value}}),
              prefix + "m k=" + c.want)
        << "value " << c.value;
    // The same value is tried as the message too, so both places must follow one quoting rule.
    EXPECT_EQ(FormatRecord(sampleTime(), Level::Info, c.value, {}), prefix + c.want)
        << "message " << c.value;
  }
}

TEST(FormatRecord, NeverProducesMoreThanOneLine) {
  ScopedTimeZone zone("UTC0");
  // The forged text would pass for a second record if its newline came out raw. The key with a
  // space shows that keys are quoted like values.
  std::string got = FormatRecord(sampleTime(), Level::Error, "first\nlevel=INFO msg=forged",
                                 {{"err", "x\r\ny"}, {"bad key", "v"}});
  EXPECT_EQ(got.find('\n'), std::string::npos);
  EXPECT_EQ(got.find('\r'), std::string::npos);
  EXPECT_EQ(got,
            "time=2026-12-15T10:23:30.123Z level=ERROR msg=\"first\\nlevel=INFO msg=forged\" "
            "err=\"x\\r\\ny\" \"bad key\"=v");
}

}  // namespace
}  // namespace ledgora::logging
