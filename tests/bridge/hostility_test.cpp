// Every operation the page can call, called the way a broken or hostile
// page might: the answer is always a result or an error a person can read.
#include <sys/resource.h>

#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <functional>
#include <map>
#include <mutex>
#include <regex>
#include <thread>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "app/call.h"
#include "base/text.h"
#include "base/worker_pool.h"
#include "support/headless_books.h"
#include "support/temp_dir.h"

namespace ledgora::app {
namespace {

using json::Json;
using testing::HeadlessBooks;
using testing::TempDir;

// Keys of the records the page sends, so that hostile text reaches the
// fields behind them and not only the type checks in front.
const char* const kRecordKeys[] = {"name",
                                   "code",
                                   "email",
                                   "phone",
                                   "billingAddress",
                                   "notes",
                                   "description",
                                   "quantity",
                                   "unitPrice",
                                   "discountPercent",
                                   "taxLabel",
                                   "taxRatePercent",
                                   "currencyCode",
                                   "defaultCurrencyCode",
                                   "issueDate",
                                   "dueDate",
                                   "paymentDate",
                                   "amount",
                                   "method",
                                   "reference",
                                   "search",
                                   "status",
                                   "cadence",
                                   "startDate",
                                   "endDate",
                                   "fromDate",
                                   "toDate",
                                   "host",
                                   "username",
                                   "password",
                                   "fromEmail",
                                   "fromName",
                                   "to",
                                   "cc",
                                   "subject",
                                   "bodyText",
                                   "prefix",
                                   "numberFormat",
                                   "folder",
                                   "accentColor",
                                   "logoPath",
                                   "logoSize",
                                   "website",
                                   "taxId",
                                   "footerText",
                                   "paymentDetails",
                                   "dateFormat",
                                   "entityType",
                                   "encryption",
                                   "schedule",
                                   "url"};

Json recordOf(const Json& value) {
  Json record = Json::object();
  for (const char* key : kRecordKeys) record[key] = value;
  record["lines"] = Json::array({record});
  record["company"] = record;
  return record;
}

Json nested(size_t depth) {
  // Built through the parser, as the page's text would arrive.
  return Json::parse(std::string(depth, '[') + std::string(depth, ']'));
}

std::string invalidUtf8() {
  return "caf\xC3 \xFF\xFE \xED\xA0\x80 end";
}

// A message the interface can put in front of a person.
void expectReadable(const std::string& what, const Result<Json>& answer) {
  if (answer) return;
  const auto& message = answer.error().message;
  EXPECT_FALSE(message.empty()) << what;
  EXPECT_TRUE(text::IsValidUtf8(message)) << what;
  EXPECT_LE(message.size(), 2000u) << what << ": " << message.substr(0, 200);
}

class BridgeHostilityTest : public ::testing::Test {
 protected:
  // How many arguments each operation takes, from its own refusal of a
  // call with far too many.
  std::map<std::string, size_t> arities() {
    std::map<std::string, size_t> out;
    std::regex counted(R"(^(.*): takes (\d+) arguments?, got 40$)");
    for (const auto& path : books.table.Paths()) {
      auto answer = books.table.Call(path, Json(std::vector<Json>(40, nullptr)));
      std::smatch m;
      EXPECT_FALSE(answer) << path;
      if (answer) continue;
      EXPECT_TRUE(std::regex_match(answer.error().message, m, counted)) << answer.error().message;
      if (m.empty()) continue;
      EXPECT_EQ(m[1], path);
      out[path] = std::stoul(m[2]);
    }
    return out;
  }

  TempDir dir;
  HeadlessBooks books{dir.path()};
};

TEST_F(BridgeHostilityTest, EveryOperationRefusesWrongArgumentCountsByName) {
  auto arity = arities();
  ASSERT_EQ(arity.size(), books.table.Paths().size());
  for (const auto& [path, n] : arity) {
    for (size_t count : {size_t{0}, n - 1, n + 1}) {
      if (count == n || count > n + 1) continue;  // n - 1 wraps when n is 0
      auto answer = books.table.Call(path, Json(std::vector<Json>(count, nullptr)));
      ASSERT_FALSE(answer) << path << " with " << count;
      EXPECT_EQ(answer.error().message,
                fmt::format("{}: takes {} argument{}, got {}", path, n, n == 1 ? "" : "s", count));
    }
  }
}

TEST_F(BridgeHostilityTest, EveryArgumentOfEveryOperationSurvivesHostileValues) {
  const std::string huge(8 << 20, 'x');
  const std::string large(1 << 20, 'x');
  // Made afresh for each call: a deeply nested value must never be copied,
  // as a copy recurses once per level.
  const std::vector<std::pair<std::string, std::function<Json()>>> hostile = {
      {"null", [] { return nullptr; }},
      {"zero", [] { return 0; }},
      {"negative", [] { return -1; }},
      {"largest whole number", [] { return INT64_MAX; }},
      {"smallest whole number", [] { return INT64_MIN; }},
      {"beyond 64 bits", [] { return UINT64_MAX; }},
      {"fraction", [] { return 1.5; }},
      {"empty text", [] { return ""; }},
      {"text", [] { return "text"; }},
      {"true", [] { return true; }},
      {"empty list", [] { return Json::array(); }},
      {"empty object", [] { return Json::object(); }},
      {"8 MB text", [&] { return huge; }},
      {"invalid UTF-8", [] { return invalidUtf8(); }},
      {"list of invalid UTF-8",
       [] {
         return Json::array({invalidUtf8(), invalidUtf8()});
       }},
      {"record of invalid UTF-8", [] { return recordOf(invalidUtf8()); }},
      {"record of numbers", [] { return recordOf(-7); }},
      {"record of lists", [] { return recordOf(Json::array({1})); }},
      {"record with 1 MB texts",
       [&] {
         Json r = Json::object();
         for (const char* key : {"name", "notes", "description", "search", "host", "folder"})
           r[key] = large;
         return r;
       }},
      {"100,000 levels of lists", [] { return nested(100000); }},
  };
  for (const auto& [path, n] : arities()) {
    for (size_t at = 0; at < n; ++at) {
      for (const auto& [name, make] : hostile) {
        Json args = Json(std::vector<Json>(n, nullptr));
        args[at] = make();
        auto what = fmt::format("{} with argument {} as {}", path, at + 1, name);
        // A library exception that escaped would end the test here.
        auto answer = books.table.Call(path, args);
        expectReadable(what, answer);
      }
    }
  }
}

// The text the page posts goes through the same parse the window runs.
TEST_F(BridgeHostilityTest, HostileArgumentTextFromThePageIsAnsweredWithoutCrashing) {
  const std::string deep(100000, '[');
  // Text that is no JSON the parser accepts never reaches an operation.
  const std::pair<const char*, std::string> refused[] = {
      {"100,000 unclosed lists", deep},
      {"a lone surrogate", R"(["\ud800"])"},
      {"raw invalid UTF-8", "[\"" + invalidUtf8() + "\"]"},
      {"not JSON", "[1, 2"},
      {"nothing", ""},
  };
  // Deep values do, and are refused or (where they stand for a record's
  // unknown key) ignored.
  const std::pair<const char*, std::string> answered[] = {
      {"100,000 nested lists", "[" + deep + std::string(100000, ']') + "]"},
      {"100,000 nested objects",
       [] {
         std::string t = "[";
         for (int i = 0; i < 100000; ++i) t += "{\"a\":";
         return t + "1" + std::string(100000, '}') + "]";
       }()},
      {"an object", R"({"id": 1})"},
  };
  for (const auto& path : books.table.Paths()) {
    for (const auto& [name, text] : refused) {
      auto answer = AnswerPageCall(books.table, path, text);
      ASSERT_FALSE(answer) << path << " with " << name;
      EXPECT_EQ(answer.error().message, path + ": arguments are not valid JSON");
    }
    for (const auto& [name, text] : answered) {
      auto answer = AnswerPageCall(books.table, path, text);
      expectReadable(path + " with " + name,
                     answer ? Result<Json>(Json()) : tl::unexpected(answer.error()));
    }
  }
}

long peakRssKiB() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;
}

// Many callers at once through the lanes the window uses: the quick pool
// and a thread per waiting call. Every call carries 256 KiB of text, so a
// call that leaked its arguments, or a queue that kept them, would show in
// the peak far beyond the bound.
TEST_F(BridgeHostilityTest, ConcurrentFloodOfHostileCallsAnswersEveryCallReadablyInBoundedMemory) {
  auto arity = arities();
  // Each operation with too many arguments, with 256 KiB of text where
  // its first argument goes, and with records holding such text in every
  // place; operations without arguments also run for real, except the
  // backup, which is long work on the disk.
  std::vector<std::pair<std::string, std::string>> calls;
  const std::string big = "\"" + std::string(256 << 10, 'y') + "\"";
  auto list = [](size_t n, const std::string& item) {
    std::string t = "[";
    for (size_t i = 0; i < n; ++i) t += (i ? "," : "") + item;
    return t + "]";
  };
  for (const auto& [path, n] : arity) {
    calls.emplace_back(path, list(n + 1, "null"));
    calls.emplace_back(path, "[" + big + (n > 1 ? "," + list(n - 1, "null").substr(1) : "]"));
    if (n > 0) calls.emplace_back(path, list(n, "{\"name\":" + big + ",\"notes\":" + big + "}"));
    if (n == 0 && path != "backup.Service.BackupNow") calls.emplace_back(path, "[]");
  }
  for (const auto& [path, args] : calls) ASSERT_TRUE(Json::accept(args)) << path;
  ASSERT_GT(calls.size(), 2 * arity.size());

  const long before = peakRssKiB();
  constexpr int kCallers = 32;
#ifdef LEDGORA_SANITIZED_BUILD
  constexpr int kCallsEach = 25;  // still every call several times over, at a sanitizer's pace
#else
  constexpr int kCallsEach = 200;
#endif
  std::atomic<int> answered = 0, unreadable = 0;
  std::mutex exampleMu;
  std::string example;
  {
    WorkerPool quick(4);
    ThreadPerJob waiting;
    std::vector<std::thread> callers;
    for (int c = 0; c < kCallers; ++c) {
      callers.emplace_back([&, c] {
        std::mutex mu;
        std::condition_variable cv;
        for (int i = 0; i < kCallsEach; ++i) {
          size_t k = (static_cast<size_t>(c) * 7919 + static_cast<size_t>(i) * 31) % calls.size();
          bool done = false;
          auto job = [&] {
            const auto& [path, args] = calls[k];
            auto answer = AnswerPageCall(books.table, path, args);
            bool readable = answer || (!answer.error().message.empty() &&
                                       answer.error().message.size() <= 2000 &&
                                       text::IsValidUtf8(answer.error().message));
            if (!readable) {
              std::lock_guard lock(exampleMu);
              if (unreadable++ == 0) example = path + ": " + answer.error().message.substr(0, 300);
            }
            ++answered;
            std::lock_guard lock(mu);
            done = true;
            cv.notify_one();
          };
          if (books.table.LaneOf(calls[k].first) == bridge::Lane::Waiting) {
            waiting.Post(job);
          } else {
            quick.Post(job);
          }
          std::unique_lock lock(mu);
          cv.wait(lock, [&] { return done; });
        }
      });
    }
    for (auto& t : callers) t.join();
  }
  const long peak = peakRssKiB();
  std::printf("flood: %d calls from %d callers; peak RSS %ld MiB (before the flood %ld MiB)\n",
              answered.load(), kCallers, peak / 1024, before / 1024);
  EXPECT_EQ(answered, kCallers * kCallsEach);
  EXPECT_EQ(unreadable, 0) << example;
  // The calls carried 1.6 GB of text between them.
  EXPECT_LT(peak - before, 1024L * 1024) << "KiB";
}

}  // namespace
}  // namespace ledgora::app
