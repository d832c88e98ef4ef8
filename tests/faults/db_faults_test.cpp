// Every write path of the books run with the Nth open, write, sync or
// truncate of the database failing: the operation answers an error, the
// books on disk are as they were, the shared connection goes on working and
// the operation then succeeds exactly once.
#include <sqlite3.h>

#include <cctype>
#include <functional>
#include <map>
#include <memory>

#include <fmt/format.h>
#include <fmt/ranges.h>
#include <gtest/gtest.h>

#include "activity/activity.h"
#include "backup/backup.h"
#include "creditnotes/service.h"
#include "db/open.h"
#include "fault_vfs.h"
#include "invoices/service.h"
#include "recurring/service.h"
#include "settings/settings.h"
#include "support/day_clock.h"
#include "support/temp_dir.h"

namespace ledgora {
namespace {

namespace fs = std::filesystem;
using testing::FaultVfs;
using testing::VfsCall;
using testing::VfsFault;

const VfsFault kFaults[] = {
    {VfsCall::Write, SQLITE_IOERR_WRITE, false, "a write fails"},
    {VfsCall::Write, SQLITE_FULL, true, "the disk is full"},
    {VfsCall::Sync, SQLITE_IOERR_FSYNC, false, "a sync fails"},
    {VfsCall::Open, SQLITE_CANTOPEN, false, "a file cannot be opened"},
    {VfsCall::Truncate, SQLITE_IOERR_TRUNCATE, false, "a truncate fails"},
};

const char* kToday = "2026-05-20";

bool isTimestamp(std::string_view v) {
  return v.size() == 20 && v[4] == '-' && v[10] == 'T' && v[13] == ':' && v.back() == 'Z';
}

// Integrity, foreign keys and every row of every table of a database file,
// read past the shim. Timestamps are masked: a rerun writes other ones.
std::string Inspect(const fs::path& file) {
  sqlite3* h = nullptr;
  if (sqlite3_open_v2(file.c_str(), &h, SQLITE_OPEN_READWRITE, "unix") != SQLITE_OK) {
    std::string err = h ? sqlite3_errmsg(h) : "out of memory";
    sqlite3_close(h);
    return "cannot open: " + err;
  }
  // Only copies are read here: no need to fold their logs back in on close.
  sqlite3_db_config(h, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
  std::string out;
  auto rows = [&](const std::string& sql) {
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(h, sql.c_str(), -1, &st, nullptr) != SQLITE_OK) {
      out += "error: " + std::string(sqlite3_errmsg(h)) + "\n";
      return std::vector<std::string>{};
    }
    std::vector<std::string> found;
    int rc;
    while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
      std::string row;
      for (int i = 0; i < sqlite3_column_count(st); ++i) {
        const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(st, i));
        std::string cell = text ? text : "NULL";
        row += (i ? "|" : "") + (isTimestamp(cell) ? std::string("<time>") : cell);
      }
      found.push_back(row);
    }
    if (rc != SQLITE_DONE) out += "error: " + std::string(sqlite3_errmsg(h)) + "\n";
    sqlite3_finalize(st);
    return found;
  };
  for (const auto& r : rows("PRAGMA integrity_check")) out += "integrity: " + r + "\n";
  for (const auto& r : rows("PRAGMA foreign_key_check")) out += "foreign key: " + r + "\n";
  // Search indexes are read through their virtual tables; the storage
  // tables beneath them are the engine's (some have no rowid to order by).
  for (const auto& table : rows("SELECT name FROM sqlite_master WHERE type = 'table' "
                                "AND name NOT LIKE 'sqlite_%' AND name NOT GLOB '*_search_*' "
                                "ORDER BY name")) {
    out += table + ":\n";
    for (const auto& r : rows(fmt::format("SELECT * FROM \"{}\" ORDER BY rowid", table)))
      out += "  " + r + "\n";
  }
  sqlite3_close(h);
  return out;
}

// What a process that died now would find on disk: the database and its
// write-ahead log, copied while the connection stays open.
std::string OnDisk(const fs::path& dataDir, const fs::path& scratch) {
  fs::remove_all(scratch);
  fs::create_directories(scratch);
  for (const char* name : {"ledgora.db", "ledgora.db-wal"}) {
    if (fs::exists(dataDir / name)) fs::copy_file(dataDir / name, scratch / name);
  }
  return Inspect(scratch / "ledgora.db");
}

// The services over one connection, as the program wires them.
struct Books {
  fs::path dir;
  testing::DayClock clock{[] { return std::string(kToday); }};
  std::shared_ptr<db::Db> db;
  activity::Service activity;
  settings::Service settings;
  invoices::Service invoices;
  creditnotes::Service creditnotes;
  recurring::Service recurring;
  backup::Service backup;

  static std::unique_ptr<Books> Open(const fs::path& dir) {
    auto opened = db::Open(dir);
    EXPECT_TRUE(opened) << opened.error().message;
    if (!opened) return nullptr;
    auto b = std::make_unique<Books>();
    b->dir = dir;
    b->db = *opened;
    b->activity = activity::Service{b->db};
    b->settings = settings::Service{b->db, &b->activity};
    b->invoices.db = b->db;
    b->invoices.activity = &b->activity;
    b->invoices.settings = &b->settings;
    b->invoices.clock = &b->clock;
    b->creditnotes = creditnotes::Service{b->db, &b->activity, &b->settings, {}, &b->clock};
    b->recurring.db = b->db;
    b->recurring.activity = &b->activity;
    b->recurring.clock = &b->clock;
    b->backup = backup::New(b->db, b->settings, dir / "ledgora.db", dir);
    b->backup.now = [] {
      return std::chrono::system_clock::from_time_t(1779278400);
    };  // 2026-05-20T12:00:00Z
    return b;
  }
};

struct Operation {
  const char* name;
  std::function<Status(Books&)> run;
  // Its last step only records when the work was done; a failure there is
  // logged and the work still reported: success over unchanged books.
  bool recordsQuietly = false;
  // Starts with the write-ahead log nearly at its checkpoint size, so the
  // commit also copies the log back into the database file.
  bool fullLog = false;
};

void PrintTo(const Operation& op, std::ostream* os) {
  *os << op.name;
}

// Ids of the seeded rows.
constexpr int64_t kInvoice = 1;
constexpr int64_t kTemplate = 1;
constexpr int64_t kCreditNote = 1;  // a draft for part of the invoice

invoices::CreateInput newInvoice() {
  invoices::CreateInput in{.customerId = 1,
                           .issueDate = "2026-05-20",
                           .dueDate = "2026-06-19",
                           .currencyCode = "EUR",
                           .status = "sent",
                           .notes = "three lines"};
  in.lines = {{.description = "Design",
               .quantity = "12.5",
               .unitPrice = "80",
               .taxLabel = "VAT",
               .taxRatePercent = "20"},
              {.description = "Hosting", .quantity = "1", .unitPrice = "19.99"},
              {.description = "Discounted support",
               .quantity = "3",
               .unitPrice = "45",
               .discountPercent = "10"}};
  return in;
}

// Fills the write-ahead log to just short of the size at which a commit
// also copies it back into the database, so the operation's commit does.
void fillLogToCheckpoint(Books& b) {
  auto wal = b.dir / "ledgora.db-wal";
  for (;;) {
    uintmax_t size = fs::exists(wal) ? fs::file_size(wal) : 0;
    uintmax_t frames = size > 32 ? (size - 32) / (4096 + 24) : 0;
    if (frames >= 990) return;
    int pages = static_cast<int>(std::min<uintmax_t>(990 - frames, 400));
    auto filled = b.db->Read([&](db::Conn& c) {
      return c.Exec(
          "INSERT INTO customers (name, notes, created_at, updated_at) "
          "VALUES ('Filler', printf('%.*c', ?, 'x'), 't', 't')",
          std::max(pages - 4, 1) * 4000);
    });
    ASSERT_TRUE(filled) << filled.error().message;
  }
}

const Operation kOperations[] = {
    {"invoice create with lines",
     [](Books& b) -> Status { return b.invoices.Create(newInvoice()).map([](auto&&) {}); }},
    {"invoice create whose commit checkpoints the log",
     [](Books& b) -> Status { return b.invoices.Create(newInvoice()).map([](auto&&) {}); }, false,
     /*fullLog=*/true},
    {"payment",
     [](Books& b) -> Status {
       return b.invoices
           .RecordPayment(kInvoice, {.paymentDate = kToday, .amount = "250.5", .method = "bank"})
           .map([](auto&&) {});
     }},
    {"credit note in full",
     [](Books& b) -> Status {
       return b.creditnotes.Create({.invoiceId = kInvoice, .full = true}).map([](auto&&) {});
     }},
    {"credit note issued against the invoice",
     [](Books& b) -> Status { return b.creditnotes.Issue(kCreditNote).map([](auto&&) {}); }},
    {"credit note draft deleted, its number given back",
     [](Books& b) -> Status { return b.creditnotes.Delete(kCreditNote); }},
    {"settings batch",
     [](Books& b) -> Status {
       return b.settings.SetMany({{"COMPANY_NAME", "Brightside Studio"},
                                  {"COMPANY_EMAIL", "hello@brightside.test"},
                                  {"COMPANY_ADDRESS", "4 Quay Street\nGalway"},
                                  {"INVOICE_FOOTER_TEXT", "Thank you"}});
     }},
    {"recurring run for today's period",
     [](Books& b) -> Status {
       auto ran = TRY(b.recurring.RunNow(kTemplate));
       if (!ran.created) return Fail("no invoice was generated");
       return Ok();
     }},
    {"recurring catch-up of one due period",
     [](Books& b) -> Status {
       // Failures of one template are logged and counted, not returned.
       auto due = TRY(b.recurring.GenerateDue());
       if (due.failed != 0) return Fail(fmt::format("{} template(s) failed", due.failed));
       if (due.created.size() != 1)
         return Fail(fmt::format("{} invoices generated", due.created.size()));
       return Ok();
     }},
    {"backup snapshot",
     [](Books& b) -> Status {
       auto archive = TRY(b.backup.BackupNow());
       if (!fs::exists(archive)) return Fail("reported an archive that is not there");
       return Ok();
     },
     /*recordsQuietly=*/true},
};

class DbFaultTest : public ::testing::TestWithParam<Operation> {
 protected:
  static void SetUpTestSuite() {
    tmp = new ledgora::testing::TempDir;
    fs::create_directories(seedDir());
    auto seed = Books::Open(seedDir());
    ASSERT_TRUE(seed);
    auto customer = seed->db->Read([](db::Conn& c) {
      return c.Exec(
          "INSERT INTO customers (name, email, created_at, updated_at) VALUES (?, ?, 't', 't')",
          "Acme Ltd", "billing@acme.test");
    });
    ASSERT_TRUE(customer) << customer.error().message;
    auto invoice = seed->invoices.Create(newInvoice());
    ASSERT_TRUE(invoice) << invoice.error().message;
    ASSERT_EQ(invoice->invoice.id, kInvoice);
    creditnotes::CreateInput credit{.invoiceId = kInvoice, .reason = "Hosting not used"};
    credit.lines = {{.description = "Hosting", .quantity = "1", .unitPrice = "19.99"}};
    auto credited = seed->creditnotes.Create(credit);
    ASSERT_TRUE(credited) << credited.error().message;
    ASSERT_EQ(credited->creditNote.id, kCreditNote);
    recurring::CreateInput tmpl{.name = "Retainer",
                                .customerId = 1,
                                .cadence = "monthly",
                                .dayOfMonth = 1,
                                .startDate = "2026-05-01",
                                .currencyCode = "EUR",
                                .paymentTermsDays = 14};
    tmpl.lines = {{.description = "Monthly retainer", .quantity = "1", .unitPrice = "900"}};
    auto made = seed->recurring.Create(tmpl);
    ASSERT_TRUE(made) << made.error().message;
    ASSERT_EQ(made->tmpl.id, kTemplate);
    ASSERT_TRUE(seed->backup.SaveConfig(
        {.folder = backupDir().string(), .schedule = "daily", .retainCount = 5}));
    seed->db->Close();

    // The same books with the log nearly full, copied as a killed process
    // would have left them: a close would empty the log.
    auto filling = tmp->path() / "filling";
    fs::create_directories(filling);
    fs::copy_file(seedDir() / "ledgora.db", filling / "ledgora.db");
    auto full = Books::Open(filling);
    ASSERT_TRUE(full);
    fillLogToCheckpoint(*full);
    fs::create_directories(fullLogSeedDir());
    for (const char* name : {"ledgora.db", "ledgora.db-wal"})
      fs::copy_file(filling / name, fullLogSeedDir() / name);
    full->db->Close();
    FaultVfs::Install();
  }
  static void TearDownTestSuite() {
    FaultVfs::Uninstall();
    delete tmp;
  }

  static fs::path seedDir() { return tmp->path() / "seed"; }
  static fs::path fullLogSeedDir() { return tmp->path() / "seed-full-log"; }
  static fs::path backupDir() { return tmp->path() / "backups"; }

  // A fresh copy of the seeded books, opened through the shim.
  std::unique_ptr<Books> fresh(bool fullLog) {
    auto dir = tmp->path() / "work";
    fs::remove_all(dir);
    fs::remove_all(backupDir());
    fs::create_directories(dir);
    auto seed = fullLog ? fullLogSeedDir() : seedDir();
    for (const auto& e : fs::directory_iterator(seed))
      fs::copy_file(e.path(), dir / e.path().filename());
    return Books::Open(dir);
  }

  static ledgora::testing::TempDir* tmp;
};
ledgora::testing::TempDir* DbFaultTest::tmp = nullptr;

bool sound(const std::string& inspected) {
  return inspected.starts_with("integrity: ok\n") &&
         inspected.find("\nforeign key:") == std::string::npos &&
         inspected.find("\nerror:") == std::string::npos;
}

TEST_P(DbFaultTest, AFailedDiskCallLeavesTheBooksAsTheyWereAndTheConnectionWorking) {
  const Operation& op = GetParam();
  auto scratch = tmp->path() / "scratch";

  // A clean run: the books before and after, and how many calls it makes.
  auto clean = fresh(op.fullLog);
  ASSERT_TRUE(clean);
  const auto before = OnDisk(clean->dir, scratch);
  ASSERT_TRUE(sound(before)) << before;
  FaultVfs::Arm({}, 0);
  auto ran = op.run(*clean);
  ASSERT_TRUE(ran) << ran.error().message;
  std::map<VfsCall, int> calls;
  for (auto call : {VfsCall::Open, VfsCall::Write, VfsCall::Sync, VfsCall::Truncate})
    calls[call] = FaultVfs::Calls(call);
  const auto after = OnDisk(clean->dir, scratch);
  ASSERT_NE(before, after) << "the operation changes nothing";
  clean->db->Close();
  clean.reset();

  int injected = 0;
  for (const auto& fault : kFaults) {
    for (int nth = 1; nth <= calls[fault.call] + 1; ++nth) {
      SCOPED_TRACE(
          fmt::format("{}: {} at call {} of {}", op.name, fault.name, nth, calls[fault.call]));
      // The commit's own writes (the first 25 or so) are stepped through in
      // the plain case, and the checkpoint's page copies all take one path:
      // a sample of each, the hand-over between them, and the end.
      int total = calls[fault.call];
      bool sample = nth <= 4 || (nth >= 22 && nth <= 30) || nth == total / 2 || nth + 3 > total;
      bool skipped = op.fullLog && !sample;
      if (skipped) continue;
      auto books = fresh(op.fullLog);
      ASSERT_TRUE(books);
      FaultVfs::Arm(fault, nth);
      auto outcome = op.run(*books);
      bool fired = FaultVfs::Fired();
      FaultVfs::Disarm();
      if (!fired) {
        EXPECT_TRUE(outcome) << outcome.error().message;
        EXPECT_EQ(nth, calls[fault.call] + 1) << "a run makes as many calls as the clean one";
        break;
      }
      ++injected;

      // What the operation answered is what the disk holds: an error with
      // the books untouched, or success with its work done.
      auto disk = OnDisk(books->dir, scratch);
      if (outcome) {
        EXPECT_TRUE(disk == after || (op.recordsQuietly && disk == before))
            << "reported success, but the disk holds:\n"
            << disk;
      } else {
        EXPECT_FALSE(outcome.error().message.empty());
        EXPECT_EQ(disk, before) << "failed with \"" << outcome.error().message
                                << "\", but the books changed";
        EXPECT_TRUE(testing::FileNames(backupDir()).empty())
            << "a failed backup left " << fmt::format("{}", testing::FileNames(backupDir()));
      }

      // The shared connection serves the next operation: the same one again.
      auto next = op.run(*books);
      EXPECT_TRUE(next) << next.error().message;
      books->db->Close();
      auto closed = Inspect(books->dir / "ledgora.db");
      if (outcome) {
        EXPECT_TRUE(sound(closed)) << closed;
      } else {
        EXPECT_EQ(closed, after) << "the retry did not do the work exactly once";
      }
      for (const auto& name : testing::FileNames(books->dir)) {
        EXPECT_FALSE(name.starts_with(".backup-snapshot-")) << name;
      }
      if (::testing::Test::HasFailure()) return;
    }
  }
  EXPECT_GT(injected, 0);
}

INSTANTIATE_TEST_SUITE_P(EveryWritePath, DbFaultTest, ::testing::ValuesIn(kOperations),
                         [](const auto& info) {
                           std::string name;
                           for (char c : std::string(info.param.name)) {
                             if (std::isalnum(static_cast<unsigned char>(c))) name += c;
                           }
                           return name;
                         });

}  // namespace
}  // namespace ledgora
