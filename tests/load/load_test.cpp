// Sixteen callers at once on a large book, through the program's own
// start-up, operation table and the lanes the window runs calls on. Every
// call must end, and the only errors are refusals a person could meet too.
// Latency per operation is printed, never asserted.
//
// LEDGORA_LOAD_INVOICES and LEDGORA_LOAD_SECONDS set the size of the book
// and the length of the run (scripts/load_run.sh: 100,000 for a minute).
#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <future>
#include <iostream>
#include <map>
#include <memory>
#include <mutex>
#include <random>
#include <set>
#include <thread>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "app/call.h"
#include "app/clock.h"
#include "app/services.h"
#include "app/startup.h"
#include "base/worker_pool.h"
#include "dates/dates.h"
#include "db/open.h"
#include "decimal/decimal.h"
#include "support/temp_dir.h"

namespace ledgora::app {
namespace {

using json::Json;
using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

constexpr int kCallers = 16;
// Customers are created first in an empty book, so their ids run from 1 to this number; the
// filling and the callers both pick ids on that basis.
constexpr int kCustomers = 40;

// Refusals a caller meets when another caller got there first (a deleted
// invoice or payment) or when the workload asks for something the rules
// forbid (it picks targets blindly). Anything else is a fault.
constexpr const char* kExpectedRefusals[] = {
    "invoice not found",
    "payment not found",
    "mark the invoice as sent before recording payments",
    "cannot record a payment on a voided invoice",
    "cannot edit a voided invoice",
    "this invoice has payments recorded",
    "this invoice still has an outstanding balance",
};

// Compares only the start of the message. "this invoice has payments recorded" therefore covers
// the refusals to void and to move back to draft, which end differently.
bool expectedRefusal(const std::string& message) {
  return std::any_of(std::begin(kExpectedRefusals), std::end(kExpectedRefusals),
                     [&](const char* r) { return message.rfind(r, 0) == 0; });
}

// A variable that is unset or empty gives the fallback.
int envOr(const char* name, int fallback) {
  const char* v = std::getenv(name);
  return v && *v ? std::atoi(v) : fallback;
}

#ifdef LEDGORA_LOAD_SMALL  // sanitizer builds: a small book, a short run
constexpr int kDefaultInvoices = 1500, kDefaultSeconds = 5;
#else
constexpr int kDefaultInvoices = 10000, kDefaultSeconds = 12;
#endif

// Dates are counted from the real day because the services run on the system clock here; a
// negative offset lies in the past.
std::string day(int offset) {
  return *dates::AddDays(SystemClock().Today(), offset);
}

// The seed varies the figures in a repeatable way: seed 3 gives quantity 4 with a 10 percent
// discount and travel at 3.99, while seed 4 gives quantity 5 without a discount.
Json lines(int seed) {
  return Json::array({
      {{"description", fmt::format("Consulting {}", seed)},
       {"quantity", std::to_string(1 + seed % 7)},
       {"unitPrice", "125.5"},
       {"discountPercent", seed % 3 ? "0" : "10"},
       {"taxLabel", "VAT"},
       {"taxRatePercent", "20"}},
      {{"description", "Travel"},
       {"quantity", "1"},
       {"unitPrice", fmt::format("{}.99", seed % 90)},
       {"discountPercent", ""},
       {"taxLabel", ""},
       {"taxRatePercent", "0"}},
  });
}

// Spreads issue dates over the last 400 days, with payment due 30 days after issue. Seed 20 is due
// in 10 days, seed 100 was due 70 days ago, so the book holds both current and late invoices.
Json invoiceInput(int seed, int64_t customer, const std::string& status) {
  int age = seed % 400;
  return {{"customerId", customer}, {"issueDate", day(-age)}, {"dueDate", day(30 - age)},
          {"currencyCode", "USD"},  {"status", status},       {"notes", ""},
          {"footerOverride", ""},   {"lines", lines(seed)}};
}

// The book, written through the services: big batches of creates in one
// transaction each, then payments on every fifth invoice, then the sweep.
void fillBooks(const std::filesystem::path& dir, int count) {
  auto opened = db::Open(dir);
  ASSERT_TRUE(opened) << opened.error().message;
  auto database = *opened;
  auto s = Services::Build(database, dir, SystemClock());
  for (int c = 1; c <= kCustomers; ++c) {
    auto made = s->customers.Create(
        {.name = fmt::format("Customer {:02d}", c), .defaultCurrencyCode = "USD"});
    ASSERT_TRUE(made) << made.error().message;
  }
  // One transaction per batch spares a commit for each invoice. The last batch may be short: 12000
  // invoices make batches of 5000, 5000 and 2000.
  constexpr int kBatch = 5000;
  for (int first = 0; first < count; first += kBatch) {
    auto tx = database->Begin();
    ASSERT_TRUE(tx) << tx.error().message;
    for (int i = first; i < std::min(count, first + kBatch); ++i) {
      // Every sixth invoice is a draft, starting with the first, and customers are taken in turn.
      auto in = json::Decode<invoices::CreateInput>(
          invoiceInput(i, 1 + i % kCustomers, i % 6 ? "sent" : "draft"));
      auto made = invoices::CreateTx(*tx, &s->activity, *s->invoices.clock, *in);
      ASSERT_TRUE(made) << made.error().message;
    }
    ASSERT_TRUE(tx->Commit());
  }
  // Ids start at 1 in a new book, so invoice i has id i + 1 and the drafts, where i divides by 6,
  // are the ids with remainder 1. Ids 1 and 31 are skipped, while 6, 11, 16, 21 and 26 are paid. A
  // payment of 100 doesn't settle them: the cheapest consulting line is 125.5 less 10 percent,
  // 112.95 before tax.
  for (int id = 1; id <= count; id += 5) {
    if (id % 6 == 1) continue;  // a draft takes no payments
    auto paid = s->invoices.RecordPayment(id, {.paymentDate = day(0), .amount = "100"});
    ASSERT_TRUE(paid) << paid.error().message;
  }
  // Run after the payments so that the book opens with its late invoices already overdue, as the
  // list filter for that status expects to find some.
  ASSERT_TRUE(s->invoices.MarkOverdue());
  // Closed here because the test hands the same directory to the program's own start-up next.
  database->Close();
}

// Money in an answer adds up: a reader never sees half a write.
std::string inconsistency(const Json& detail) {
  // Adds the amounts as exact decimals, so the comparison below needs no tolerance. An empty list
  // gives zero, which is right for an invoice without payments.
  auto sum = [](const Json& items, const char* key) {
    decimal::Decimal total;
    for (const auto& item : items) total += *decimal::Parse(item[key].get<std::string>());
    return total;
  };
  const auto& inv = detail["invoice"];
  auto total = *decimal::Parse(inv["total"].get<std::string>());
  auto paid = *decimal::Parse(inv["amountPaid"].get<std::string>());
  auto balance = *decimal::Parse(inv["balance"].get<std::string>());
  // Three rules must hold within a single answer: line totals add up to the total, payments to the
  // amount paid, and the total less the amount paid is the balance. A reader who caught new lines
  // with an old total, or a new payment with an old balance, would break one of them.
  if (sum(detail["lines"], "lineTotal") != total || sum(detail["payments"], "amount") != paid ||
      total - paid != balance) {
    return fmt::format("invoice {} does not add up: {}", inv["number"].get<std::string>(),
                       detail.dump());
  }
  // An empty string means the answer adds up; record relies on that to tell a fault from none.
  return {};
}

// Shared by all callers, who add to it under the mutex. It is read without the lock once they have
// been joined.
struct Figures {
  std::mutex mu;
  std::map<std::string, std::vector<double>> millis;  // by operation
  std::map<std::string, int> refusals;                // by message
  std::vector<std::string> faults;
};

// One caller: picks operations by weight, sends each as the page does and
// waits for the answer.
class Caller {
 public:
  // The index seeds the generator, so each caller draws its own repeatable sequence, though how
  // the callers interleave differs from run to run.
  Caller(int index, const bridge::Table& table, CallLanes& lanes, Figures& figures, int invoices)
      : rng_(index), table_(table), lanes_(lanes), figures_(figures), invoices_(invoices) {}

  // The time is checked only between calls, so a call begun just before the end still runs to its
  // answer. The path in inFlight is kept for the watchdog, which reads the slots of all callers;
  // that is why they share one mutex.
  void Run(Clock::time_point end, std::string& inFlight, std::mutex& inFlightMu) {
    while (Clock::now() < end) {
      auto [path, args] = next();
      {
        // The lock is dropped before the call is made. Held across it, it would let only one
        // caller work at a time.
        std::lock_guard lock(inFlightMu);
        inFlight = path;
      }
      // The time covers the wait for a free lane as well as the work itself, which is what a
      // person at the window would feel.
      auto began = Clock::now();
      auto answer = call(path, args.dump());
      double ms = std::chrono::duration<double, std::milli>(Clock::now() - began).count();
      record(path, args, answer, ms);
    }
    std::lock_guard lock(inFlightMu);
    // An empty slot tells the watchdog that this caller has finished.
    inFlight.clear();
  }

 private:
  Result<std::string> call(const std::string& path, const std::string& args) {
    // The job owns the promise: it may still be inside set_value when the
    // answer wakes this caller.
    auto answered = std::make_shared<std::promise<Result<std::string>>>();
    auto answer = answered->get_future();
    // The operation table decides which lane a path belongs to. The job copies the path and
    // arguments and refers to the table, which outlives the lanes.
    lanes_.Post(table_.LaneOf(path) == bridge::Lane::Waiting,
                [answered, &table = table_, path, args] {
                  answered->set_value(AnswerPageCall(table, path, args));
                });
    // Blocks until the job has answered, so a caller has one call under way at a time and at most
    // sixteen are waiting together.
    return answer.get();
  }

  // Covers the invoices written by fillBooks, whose ids run from 1 to invoices_; those created
  // during the run have higher ids.
  int64_t anyInvoice() { return std::uniform_int_distribution<int64_t>(1, invoices_)(rng_); }
  int64_t anyCustomer() { return std::uniform_int_distribution<int64_t>(1, kCustomers)(rng_); }
  // The list must not be empty, because size() - 1 would wrap round to a huge index. Callers test
  // mine_ first, and the other lists are fixed.
  template <class T>
  const T& pick(const std::vector<T>& from) {
    return from[std::uniform_int_distribution<size_t>(0, from.size() - 1)(rng_)];
  }

  // Chooses an operation by weight and builds its arguments. The weights add up to 82, so Get
  // takes 20 in 82 calls, about 24 percent, and operations that write take 38 in 82.
  std::pair<std::string, Json> next() {
    static const std::vector<std::pair<const char*, int>> kMix = {
        {"invoices.Service.Get", 20},          {"invoices.Service.List", 10},
        {"customers.Service.List", 4},         {"activity.Service.List", 3},
        {"settings.Service.GetCompany", 3},    {"settings.Service.InvoiceReadiness", 2},
        {"statements.Service.Generate", 2},    {"invoices.Service.Create", 10},
        {"invoices.Service.Update", 5},        {"invoices.Service.RecordPayment", 10},
        {"invoices.Service.DeletePayment", 3}, {"invoices.Service.ChangeStatus", 5},
        {"invoices.Service.Delete", 2},        {"invoices.Service.MarkOverdue", 1},
        {"settings.Service.SaveCompany", 1},   {"recurring.Service.GenerateDue", 1},
    };
    std::vector<int> weights;
    for (const auto& [_, w] : kMix) weights.push_back(w);
    std::string path =
        kMix[std::discrete_distribution<size_t>(weights.begin(), weights.end())(rng_)].first;
    int seed = static_cast<int>(rng_() % 100000);
    if (path == "invoices.Service.Get") return {path, Json::array({anyInvoice()})};
    if (path == "invoices.Service.List") {
      // The list screen: mostly one status or one customer, now and then everything.
      static const std::vector<Json> kFilters = {
          {{"status", "overdue"}, {"customerId", 0}, {"search", ""}},
          {{"status", "sent"}, {"customerId", 0}, {"search", ""}},
          {{"status", ""}, {"customerId", 7}, {"search", ""}},
          {{"status", ""}, {"customerId", 0}, {"search", "INV-01"}},
          {{"status", ""}, {"customerId", 0}, {"search", "customer 1"}},
          {{"status", ""}, {"customerId", 0}, {"search", ""}},
      };
      return {path, Json::array({pick(kFilters)})};
    }
    if (path == "customers.Service.List")
      return {path, Json::array({{{"includeArchived", false}, {"search", ""}}})};
    if (path == "activity.Service.List") return {path, Json::array({"invoice", 200})};
    if (path == "statements.Service.Generate") {
      return {path,
              Json::array(
                  {{{"customerId", anyCustomer()}, {"fromDate", day(-90)}, {"toDate", day(0)}}})};
    }
    if (path == "invoices.Service.Create")
      return {path, Json::array({invoiceInput(seed, anyCustomer(), "sent")})};
    if (path == "invoices.Service.Update") {
      // Prefers invoices this caller created and falls back on the filled book until there is one.
      auto id = mine_.empty() ? anyInvoice() : pick(mine_);
      return {path,
              Json::array({id, invoiceInput(seed, anyCustomer(), seed % 2 ? "sent" : "draft")})};
    }
    if (path == "invoices.Service.RecordPayment") {
      return {path, Json::array({anyInvoice(),
                                 {{"paymentDate", day(0)},
                                  {"amount", "25.5"},
                                  {"method", "card"},
                                  {"reference", ""},
                                  {"notes", ""}}})};
    }
    if (path == "invoices.Service.DeletePayment") {
      // With no payment of its own to remove, the caller runs a sweep instead, so the call is
      // timed under that name.
      if (payments_.empty()) return {"invoices.Service.MarkOverdue", Json::array()};
      auto id = payments_.back();
      // The id is dropped before the call is made, so a payment already gone is not tried again.
      payments_.pop_back();
      return {path, Json::array({id})};
    }
    if (path == "invoices.Service.ChangeStatus") {
      static const std::vector<std::string> kStatuses = {"sent", "overdue", "paid", "void",
                                                         "draft"};
      return {path, Json::array({anyInvoice(), pick(kStatuses)})};
    }
    if (path == "invoices.Service.Delete") {
      if (mine_.empty()) return {"invoices.Service.Get", Json::array({anyInvoice()})};
      auto id = mine_.back();
      mine_.pop_back();
      return {path, Json::array({id})};
    }
    if (path == "settings.Service.SaveCompany") {
      return {path, Json::array({{{"name", fmt::format("Load Test {}", seed)},
                                  {"email", "books@example.com"},
                                  {"address", "1 High Street"}}})};
    }
    // The remaining operations take no arguments: GetCompany, InvoiceReadiness, MarkOverdue and
    // GenerateDue.
    return {path, Json::array()};
  }

  // Sorts an answer into success, expected refusal or fault, and keeps the ids that later edits
  // and removals need. The elapsed time is stored in all three cases.
  void record(const std::string& path, const Json& args, const Result<std::string>& answer,
              double ms) {
    std::string fault;
    // Lists can run to megabytes; only answers that are checked are read back.
    static const std::set<std::string> kChecked = {
        "invoices.Service.Get",           "invoices.Service.Create",
        "invoices.Service.Update",        "invoices.Service.RecordPayment",
        "invoices.Service.DeletePayment", "recurring.Service.GenerateDue"};
    if (!answer) {
      if (!expectedRefusal(answer.error().message)) {
        fault = fmt::format("{} {} failed: {}", path, args.dump(), answer.error().message);
      }
    } else if (kChecked.count(path)) {
      auto value = Json::parse(*answer);
      if (value.is_object() && value.contains("invoice")) fault = inconsistency(value);
      // Overlapping catch-ups find each other's run markers rather than fail.
      if (path == "recurring.Service.GenerateDue" && value["failed"] != 0) {
        fault = "a catch-up failed beside another: " + *answer;
      }
      // Remembered so that later updates and deletes can aim at an invoice no other caller
      // deletes.
      if (path == "invoices.Service.Create") mine_.push_back(value["invoice"]["id"].get<int64_t>());
      // Payments are listed newest date first, then newest recorded. The filling and the workload
      // both date theirs today, so entry 0 is the one just made.
      if (path == "invoices.Service.RecordPayment" && !value["payments"].empty()) {
        payments_.push_back(value["payments"][0]["id"].get<int64_t>());
      }
    }
    // Taken only now, so that parsing and checking a large answer doesn't hold up the other
    // callers. The two id lists belong to this caller and need no lock.
    std::lock_guard lock(figures_.mu);
    figures_.millis[path].push_back(ms);
    if (!answer && fault.empty()) ++figures_.refusals[answer.error().message];
    if (!fault.empty()) figures_.faults.push_back(fault);
  }

  std::mt19937_64 rng_;
  const bridge::Table& table_;
  CallLanes& lanes_;
  Figures& figures_;
  int64_t invoices_;
  std::vector<int64_t> mine_;      // invoices this caller created, to edit and delete
  std::vector<int64_t> payments_;  // payments this caller recorded, to remove
};

// Works on a sorted copy and takes the value at position p times the size, held to the last one.
// With 200 values, 0.99 gives index 198, the second largest; with 100 it gives index 99, the
// largest. The list must not be empty, which holds for operations that were called at least once.
double percentile(std::vector<double> v, double p) {
  std::sort(v.begin(), v.end());
  return v[std::min(v.size() - 1, static_cast<size_t>(p * static_cast<double>(v.size())))];
}

void printFigures(const Figures& f, int invoices, std::chrono::seconds run) {
  size_t calls = 0;
  for (const auto& [_, v] : f.millis) calls += v.size();
  // The rate divides by the planned length of the run, not by the time the last calls took to
  // finish.
  std::cout << fmt::format("{} callers, {} invoices, {} s: {} calls ({:.0f}/s)\n", kCallers,
                           invoices, run.count(), calls,
                           static_cast<double>(calls) / static_cast<double>(run.count()));
  std::cout << fmt::format("{:<36} {:>7} {:>9} {:>9} {:>9}\n", "operation", "calls", "p50 ms",
                           "p99 ms", "max ms");
  for (const auto& [path, v] : f.millis) {
    std::cout << fmt::format("{:<36} {:>7} {:>9.1f} {:>9.1f} {:>9.1f}\n", path, v.size(),
                             percentile(v, 0.5), percentile(v, 0.99),
                             *std::max_element(v.begin(), v.end()));
  }
  for (const auto& [message, n] : f.refusals)
    std::cout << fmt::format("refused {:>6}x  {}\n", n, message);
}

// Ends the test with a message when calls are still running long after the
// run should have ended: a deadlock, which would otherwise hang the suite.
class Watchdog {
 public:
  Watchdog(std::chrono::seconds limit, std::vector<std::string>& inFlight, std::mutex& mu)
      : thread_([this, limit, &inFlight, &mu] {
          std::unique_lock lock(doneMu_);
          // Returns true as soon as done_ is set, even if that happened before the wait began, and
          // false when the limit passes first. The predicate also covers wake-ups without cause.
          if (doneCv_.wait_for(lock, limit, [this] { return done_; })) return;
          std::lock_guard names(mu);
          std::cerr << "calls still running " << limit.count() << " s after the run began:";
          for (const auto& path : inFlight)
            if (!path.empty()) std::cerr << " " << path;
          std::cerr << std::endl;
          // Stuck callers could never be joined, so an orderly end would hang as well; aborting
          // ends the process at once.
          std::abort();
        }) {}
  ~Watchdog() {
    {
      // The flag is set under the mutex so that the change can't fall between the thread's check
      // and its wait, where the notification would be lost.
      std::lock_guard lock(doneMu_);
      done_ = true;
    }
    doneCv_.notify_all();
    thread_.join();
  }

 private:
  std::mutex doneMu_;
  std::condition_variable doneCv_;
  bool done_ = false;
  // Declared last because its thread starts during construction and uses the three members above,
  // which must exist by then.
  std::thread thread_;
};

TEST(LoadTest, SixteenConcurrentCallersOnALargeBookMeetOnlyExpectedRefusalsAndAllFinish) {
  int invoices = envOr("LEDGORA_LOAD_INVOICES", kDefaultInvoices);
  std::chrono::seconds run(envOr("LEDGORA_LOAD_SECONDS", kDefaultSeconds));
  testing::TempDir dir;
  auto filling = Clock::now();
  fillBooks(dir.path(), invoices);
  // An ASSERT in fillBooks leaves only that function, so the test has to stop itself here.
  if (HasFatalFailure()) return;
  std::cout << fmt::format("book of {} invoices written in {:.1f} s\n", invoices,
                           std::chrono::duration<double>(Clock::now() - filling).count());

  Figures figures;
  StartupHooks hooks;
  // The start-up code calls this with the finished operation table, so the whole load runs inside
  // app::Run. An error returned from here comes back through it and fails the assertion below.
  hooks.serve = [&](const bridge::Table& table) -> Status {
    // The first catch-up of a template behind by a few weeks runs among the calls.
    auto made = AnswerPageCall(table, "recurring.Service.Create",
                               Json::array({{{"name", "Weekly support"},
                                             {"customerId", 3},
                                             {"cadence", "weekly"},
                                             {"dayOfWeek", 1},
                                             {"startDate", day(-60)},
                                             {"endDate", ""},
                                             {"currencyCode", "USD"},
                                             {"paymentTermsDays", 14},
                                             {"autoSend", true},
                                             {"notes", ""},
                                             {"footerOverride", ""},
                                             {"lines", lines(1)}}})
                                   .dump());
    if (!made) return tl::unexpected(made.error());

    // The heaviest read on its own, for comparison with its latency under load.
    auto alone = Clock::now();
    // Timed before any caller starts, while nothing competes for the database.
    auto all = AnswerPageCall(table, "invoices.Service.List",
                              R"([{"status": "", "customerId": 0, "search": ""}])");
    if (!all) return tl::unexpected(all.error());
    std::cout << fmt::format(
        "the whole invoice list alone: {:.1f} ms, {:.1f} MB of JSON\n",
        std::chrono::duration<double, std::milli>(Clock::now() - alone).count(),
        static_cast<double>(all->size()) / 1e6);

    // Given its full size at once, so the slots don't move while callers hold references to them.
    std::vector<std::string> inFlight(kCallers);
    std::mutex inFlightMu;
    // The limit is the run plus two minutes: a 12 second run is ended after 132 seconds. Declared
    // after the slots and their mutex, it is destroyed and joined before they go, and it stands
    // outside the block below so that it also covers the joining of the callers.
    Watchdog watchdog(run + 120s, inFlight, inFlightMu);
    {
      // Must be declared before the callers. Destruction runs in reverse, so the threads are
      // joined first and none can post to lanes that are gone.
      CallLanes lanes;
      std::vector<std::jthread> callers;
      // Fixed once, so all callers stop at the same moment however late each thread starts.
      auto end = Clock::now() + run;
      for (int i = 0; i < kCallers; ++i) {
        // The index is copied because the loop changes it while the threads are starting.
        callers.emplace_back([&, i] {
          Caller(i, table, lanes, figures, invoices).Run(end, inFlight[i], inFlightMu);
        });
      }
    }
    return Ok();
  };
  Options options;
  options.dataDir = dir.path().string();
  auto ran = app::Run(options, hooks);
  ASSERT_TRUE(ran) << ran.error().message;

  printFigures(figures, invoices, run);
  // The streamed message is evaluated only when the check fails, so front() is not reached on an
  // empty list.
  EXPECT_TRUE(figures.faults.empty())
      << figures.faults.size() << " unexpected errors, first: " << figures.faults.front();
  // The lookup adds an empty list if no create was recorded, so it has to come after printFigures,
  // which can't take one.
  EXPECT_GT(figures.millis["invoices.Service.Create"].size(), 0u);

  // Opened again after the run has ended, so the checks read what was actually left on disk.
  auto reopened = db::Open(dir.path());
  ASSERT_TRUE(reopened);
  (*reopened)->Read([](db::Conn& conn) {
    auto integrity = conn.Query("PRAGMA integrity_check");
    ASSERT_TRUE(integrity && *integrity->Step());
    EXPECT_EQ(integrity->Text(0), "ok");
    auto orphans = conn.Query("PRAGMA foreign_key_check");
    ASSERT_TRUE(orphans);
    EXPECT_FALSE(*orphans->Step());
    // Each invoice in the workload is written with two lines, so one without lines would be a
    // create or update that was only half stored.
    auto bare = conn.Query(
        "SELECT COUNT(*) FROM invoices i WHERE NOT EXISTS "
        "(SELECT 1 FROM invoice_lines l WHERE l.invoice_id = i.id)");
    ASSERT_TRUE(bare && *bare->Step());
    EXPECT_EQ(bare->Int(0), 0);
  });
  (*reopened)->Close();
}

}  // namespace
}  // namespace ledgora::app
