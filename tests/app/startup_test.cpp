/*
 * Runs the built program as a child process and judges it by its exit status, its two output
 * streams and the files it leaves in a temporary data directory. Some runs start it plainly, to
 * look at directories, logging and launch jobs; others use call to run one operation with JSON
 * arguments. Processes share nothing but the data directory, so a later run sees what an earlier
 * one stored. LEDGORA_TEST_NOW sets the date where a result depends on it. The last tests start
 * many processes together to exercise locking and numbering.
 */
#include <sys/stat.h>

#include <fstream>
#include <functional>
#include <regex>
#include <set>
#include <sstream>
#include <thread>

#include <gtest/gtest.h>

#include "base/json.h"
#include "db/open.h"
#include "support/process.h"
#include "support/temp_dir.h"

namespace ledgora::app {
namespace {

using testing::ProgramPath;
using testing::RunProcess;
using testing::TempDir;

// A file that can't be opened gives an empty string, so a missing log shows up as a failed search
// in the test that wanted it.
std::string readFile(const std::filesystem::path& p) {
  std::ifstream in(p);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// Opens the database file in the test's own process, after the program has exited, and reads the
// one version number. EXPECT is used because ASSERT needs a function that returns void.
int schemaVersion(const std::filesystem::path& dataDir) {
  auto db = db::Db::OpenFile(dataDir / "ledgora.db");
  EXPECT_TRUE(db);
  return static_cast<int>((*db)->Read([](db::Conn& c) {
    auto st = c.Prepare("SELECT version FROM schema_version");
    EXPECT_TRUE(st && *st->Step());
    return st->Int(0);
  }));
}

TEST(StartupTest, FreshDataDirectoryGetsDatabaseLogAndStartLine) {
  TempDir tmp;
  // Neither level exists yet, so start-up has to create the parent as well as the directory
  // itself.
  auto dataDir = tmp / "nested" / "Ledgora";
  auto run =
      RunProcess({ProgramPath(), "--data-dir", dataDir.string(), "call", "main.App.GetAppInfo"});
  ASSERT_EQ(run.exitStatus, 0) << run.err;
  EXPECT_EQ(schemaVersion(dataDir), 9);
  auto info = json::Json::parse(run.out);
  EXPECT_EQ(info["version"], "v1.3.8");
  EXPECT_EQ(info["dataDir"], dataDir.string());
  EXPECT_EQ(info["logFile"], (dataDir / "logs" / "ledgora.log").string());
  EXPECT_EQ(info["packageManaged"], false);
  EXPECT_EQ(info["inFlatpak"], false);

  struct stat st {};
  ASSERT_EQ(stat(dataDir.c_str(), &st), 0);
  // The mask drops the file type bits from st_mode and keeps the permissions: the owner has full
  // access, group and others have none.
  EXPECT_EQ(st.st_mode & 0777, 0700);

  auto log = readFile(dataDir / "logs" / "ledgora.log");
  // Group 1 is the time zone, group 2 the data directory and group 3 the log file, which is why
  // the checks below begin at m[2]. The paths are matched as runs without spaces, so the temporary
  // path must not contain one.
  std::regex startLine(
      R"(time=\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}(Z|[+-]\d\d:\d\d) level=INFO msg="ledgora starting" )"
      R"(version=v1\.3\.8 dataDir=(\S+) logFile=(\S+) installedBy=user)");
  std::smatch m;
  // Kept in a variable because the match results point into this string and are read after the
  // match. If the log has no line break, the whole text is taken.
  auto firstLine = log.substr(0, log.find('\n'));
  ASSERT_TRUE(std::regex_match(firstLine, m, startLine)) << firstLine;
  EXPECT_EQ(m[2], dataDir.string());
  EXPECT_EQ(m[3], (dataDir / "logs" / "ledgora.log").string());
  EXPECT_NE(run.err.find("msg=\"ledgora starting\""), std::string::npos) << "also on stderr";
}

// Shows the order of precedence: an empty option counts as not given and the environment decides;
// a filled option wins over the environment.
TEST(StartupTest, EnvironmentOverrideIsUsedWhenTheOptionIsEmpty) {
  TempDir tmp;
  auto fromEnv = tmp / "from-env";
  auto run = RunProcess({ProgramPath(), "--data-dir=", "call", "main.App.GetAppInfo"},
                        {"LEDGORA_DATA_DIR=" + fromEnv.string()});
  ASSERT_EQ(run.exitStatus, 0) << run.err;
  EXPECT_TRUE(std::filesystem::exists(fromEnv / "ledgora.db"));

  auto fromOption = tmp / "from-option";
  // The variable is still set, so the database can appear here only if the option won. The single
  // dash shows that both spellings of the option are accepted.
  run = RunProcess({ProgramPath(), "-data-dir", fromOption.string(), "call", "main.App.GetAppInfo"},
                   {"LEDGORA_DATA_DIR=" + fromEnv.string()});
  ASSERT_EQ(run.exitStatus, 0) << run.err;
  EXPECT_TRUE(std::filesystem::exists(fromOption / "ledgora.db"));
}

TEST(StartupTest, DefaultDirectoryIsUnderXdgDataHome) {
  TempDir tmp;
  // The variable is passed empty, which must count as unset, so the choice falls through to
  // XDG_DATA_HOME with a Ledgora directory beneath it.
  auto run = RunProcess({ProgramPath(), "call", "main.App.GetAppInfo"},
                        {"XDG_DATA_HOME=" + tmp.path().string(), "LEDGORA_DATA_DIR="});
  ASSERT_EQ(run.exitStatus, 0) << run.err;
  EXPECT_EQ(schemaVersion(tmp / "Ledgora"), 9);
}

TEST(StartupTest, QuestionMarkInThePathEndsWithStatusOneAndTheReason) {
  TempDir tmp;
  // SQLite treats a question mark in a URI file name as the start of its parameters, so such a
  // path has to be refused before it is opened.
  auto dataDir = tmp / "a?b";
  auto run =
      RunProcess({ProgramPath(), "--data-dir", dataDir.string(), "call", "main.App.GetAppInfo"});
  EXPECT_EQ(run.exitStatus, 1);
  auto expected = "ledgora: open database: the data directory path contains a question mark (\"" +
                  (dataDir / "ledgora.db").string() + "\"), which SQLite reads";
  EXPECT_NE(run.err.find(expected), std::string::npos) << run.err;
  // The log exists although the database never opened: the data directory and the log are set up
  // before the database.
  auto log = readFile(dataDir / "logs" / "ledgora.log");
  EXPECT_NE(log.find("level=ERROR msg=\"open database\" err="), std::string::npos) << log;
}

TEST(StartupTest, UncreatableDataDirectoryIsReportedBeforeAnyLog) {
  TempDir tmp;
  // A regular file stands where a parent directory is needed, so creation fails even for a user
  // whom permissions wouldn't stop. The temporary stream closes at the end of the statement, so
  // the file is in place before the program starts.
  std::ofstream(tmp / "file") << "x";
  auto run = RunProcess({ProgramPath(), "--data-dir", (tmp / "file" / "sub").string(), "call",
                         "main.App.GetAppInfo"});
  EXPECT_EQ(run.exitStatus, 1);
  // The message must be the very first thing on standard error, which shows that no log line came
  // before it. The system's own reason follows the last colon and is left unchecked.
  EXPECT_TRUE(run.err.starts_with("ledgora: resolve data dir: create data dir \"" +
                                  (tmp / "file" / "sub").string() + "\": "))
      << run.err;
}

TEST(StartupTest, WithoutADisplayTheWindowFailsClearlyAfterStartUp) {
  TempDir tmp;
  // No call follows the options, so the program goes on to open its window, and the empty display
  // variables make that fail.
  auto run = RunProcess({ProgramPath(), "--data-dir", tmp.path().string()},
                        {"DISPLAY=", "WAYLAND_DISPLAY=", "DBUS_SESSION_BUS_ADDRESS="});
  EXPECT_EQ(run.exitStatus, 1);
  EXPECT_NE(run.err.find("ledgora: run window: cannot open the display"), std::string::npos)
      << run.err;
  EXPECT_EQ(schemaVersion(tmp.path()), 9) << "start-up ran before the window";
}

// The launch jobs run before the window, so a start without a display
// still shows what they did.
TEST(StartupTest, LaunchCatchUpLogsWhatItBilledWhatItSkippedAndNothingWhenNothingIsDue) {
  TempDir tmp;
  const std::vector<std::string> now = {
      "LEDGORA_TEST_NOW=2026-05-20", "DISPLAY=", "WAYLAND_DISPLAY=", "DBUS_SESSION_BUS_ADDRESS="};
  // Builds a separate set of books under the given name, with one customer and one monthly
  // template, then launches the program and returns the log of that launch alone. The name ends up
  // in the logged data directory, so it must not contain the words the checks below expect to be
  // absent.
  auto books = [&](const std::string& name, const std::string& startDate, bool archived) {
    auto dir = (tmp / name).string();
    // Runs one operation under the fixed date and hands back its output, so that the customer's id
    // can be taken from the JSON and used in the template.
    auto call = [&](std::vector<std::string> args) {
      std::vector<std::string> argv = {ProgramPath(), "--data-dir", dir, "call"};
      argv.insert(argv.end(), args.begin(), args.end());
      auto r = RunProcess(argv, now);
      EXPECT_EQ(r.exitStatus, 0) << r.err;
      return r.out;
    };
    auto id = json::Json::parse(call({"customers.Service.Create", R"({"name":"Acme Ltd"})"}))["id"]
                  .get<int64_t>();
    json::Json tmpl{
        {"name", "Retainer"},
        {"customerId", id},
        {"cadence", "monthly"},
        {"dayOfMonth", 1},
        {"startDate", startDate},
        {"endDate", ""},
        {"currencyCode", "USD"},
        {"paymentTermsDays", 14},
        {"autoSend", true},
        {"notes", ""},
        {"footerOverride", ""},
        {"lines", {{{"description", "Work"}, {"quantity", "1"}, {"unitPrice", "100"}}}}};
    call({"recurring.Service.Create", tmpl.dump()});
    // Archived after the template is made, so the launch meets a template that is due for a
    // customer who is no longer active.
    if (archived) call({"customers.Service.SetArchived", std::to_string(id), "true"});
    auto launch = RunProcess({ProgramPath(), "--data-dir", dir}, now);
    EXPECT_EQ(launch.exitStatus, 1) << "no display: the window cannot open";
    auto log = readFile(tmp / name / "logs" / "ledgora.log");
    // The set-up calls wrote to the same log, so the last start line marks where the launch
    // begins. Text before it would bring in entries from creating the template.
    return log.substr(log.rfind("msg=\"ledgora starting\""));
  };

  // Monthly on the first from 2026-01-01, with today at 2026-05-20, gives January to May: five
  // invoices.
  auto behind = books("behind", "2026-01-01", false);
  EXPECT_NE(behind.find("level=INFO msg=\"recurring launch catch-up\" generated=5\n"),
            std::string::npos)
      << behind;
  // Terms are 14 days, so the newest invoice, of 1 May, fell due on 15 May and is late by 20 May
  // like the other four. They can be flipped in the same launch because the sweep runs after the
  // catch-up.
  EXPECT_NE(behind.find("level=INFO msg=\"overdue sweep at launch\" flipped=5\n"),
            std::string::npos)
      << "sent catch-up invoices already past due: " << behind;

  auto archived = books("archived", "2026-01-01", true);
  EXPECT_NE(archived.find(
                "level=WARN msg=\"recurring: template due but customer is archived — skipping\" "
                "template=1 name=Retainer customer=\"Acme Ltd\""),
            std::string::npos)
      << archived;
  // The skipped template bills nothing, and a run that generated nothing writes no summary line.
  EXPECT_EQ(archived.find("recurring launch catch-up"), std::string::npos) << archived;

  // The first invoice would be dated 1 June, after today, so neither launch job has anything to do
  // and both stay silent.
  auto ahead = books("ahead", "2026-06-01", false);
  EXPECT_EQ(ahead.find("recurring"), std::string::npos) << ahead;
  EXPECT_EQ(ahead.find("overdue"), std::string::npos) << ahead;
}

TEST(StartupTest, BadOptionExitsWithTwoAndHelpAndVersionWithZero) {
  // A usage error has its own status, 2, apart from the 1 used for runs that fail.
  EXPECT_EQ(RunProcess({ProgramPath(), "--nope"}).exitStatus, 2);
  auto help = RunProcess({ProgramPath(), "-h"});
  EXPECT_EQ(help.exitStatus, 0);
  // Help is looked for on standard error, while the version below is printed on standard output.
  EXPECT_NE(help.err.find("-data-dir string"), std::string::npos);

  TempDir tmp;
  auto version = RunProcess({ProgramPath(), "--data-dir", (tmp / "d").string(), "--version"});
  EXPECT_EQ(version.exitStatus, 0);
  EXPECT_EQ(version.out, "ledgora v1.3.8\n");
  EXPECT_FALSE(std::filesystem::exists(tmp / "d")) << "asking the version touches no data";
}

}  // namespace
}  // namespace ledgora::app

namespace ledgora::app {
namespace {

// Two processes: the first saves the company, the second reads one setting back, so the value must
// have reached the database. Arguments are JSON, hence the quotes inside the key, and the answer
// comes back as JSON with a line break.
TEST(CallCommandTest, RunsOneOperationAndPrintsItsJson) {
  TempDir tmp;
  auto dir = tmp.path().string();
  auto saved = RunProcess({ProgramPath(), "--data-dir", dir, "call", "settings.Service.SaveCompany",
                           R"({"name":"Acme Ltd","phone":"555"})"});
  ASSERT_EQ(saved.exitStatus, 0) << saved.err;
  EXPECT_EQ(saved.out, "") << "no value for an operation that returns none";
  auto read = RunProcess(
      {ProgramPath(), "--data-dir", dir, "call", "settings.Service.Get", "\"COMPANY_NAME\""});
  ASSERT_EQ(read.exitStatus, 0) << read.err;
  EXPECT_EQ(read.out, "\"Acme Ltd\"\n");
}

TEST(CallCommandTest, FailuresGoToStandardErrorWithStatusOne) {
  TempDir tmp;
  auto dir = tmp.path().string();
  // Pairs the words after call with the end of the expected error. Between them they cover a value
  // the service refuses, malformed JSON, a missing argument, an operation that needs the window
  // and an unknown name.
  const std::pair<std::vector<std::string>, std::string> cases[] = {
      {{"settings.Service.SaveBrand", R"({"accentColor":"red"})"},
       "ledgora: accent colour must be a hex like #5b48cc\n"},
      {{"settings.Service.Get", "{not json"},
       "ledgora: settings.Service.Get: argument 1 is not valid JSON\n"},
      {{"settings.Service.Get"}, "ledgora: settings.Service.Get: takes 1 argument, got 0\n"},
      {{"main.App.PickLogoImage"},
       "ledgora: this opens a dialog, which needs the Ledgora window — start Ledgora and try "
       "again\n"},
      {{"no.Such.Op"}, "ledgora: unknown operation no.Such.Op\n"},
  };
  for (const auto& [args, message] : cases) {
    std::vector<std::string> argv = {ProgramPath(), "--data-dir", dir, "call"};
    argv.insert(argv.end(), args.begin(), args.end());
    auto r = RunProcess(argv);
    EXPECT_EQ(r.exitStatus, 1) << args[0];
    // Just the end is compared, because log lines go to standard error as well and may come before
    // the message.
    EXPECT_TRUE(r.err.ends_with(message)) << r.err;
    EXPECT_EQ(r.out, "");
  }
}

TEST(CallCommandTest, AStatementForALongGreekNameIsWrittenToPdfsUnderAShortenedName) {
  TempDir tmp;
  auto dir = tmp.path().string();
  const char* letters[] = {"α", "β", "γ", "δ", "ε", "ζ", "η", "θ", "ι", "κ"};
  std::string name;
  // 199 letters of two bytes each in UTF-8 make 398 bytes, so the limit of 200 bytes checked below
  // can't be met without cutting the name.
  for (int i = 0; i < 199; ++i) name += letters[i % 10];
  auto created = RunProcess({ProgramPath(), "--data-dir", dir, "call", "customers.Service.Create",
                             json::Json{{"name", name}}.dump()});
  ASSERT_EQ(created.exitStatus, 0) << created.err;
  auto id = json::Json::parse(created.out)["id"].get<int64_t>();
  json::Json filter{{"customerId", id}, {"fromDate", "2026-01-01"}, {"toDate", "2026-03-31"}};

  auto opened = RunProcess(
      {ProgramPath(), "--data-dir", dir, "call", "main.App.OpenStatementPDF", filter.dump()});
  // The file is written; only showing it needs the window.
  EXPECT_EQ(opened.exitStatus, 1);
  EXPECT_TRUE(
      opened.err.ends_with("opening files and links needs the Ledgora window — start Ledgora "
                           "and try again\n"))
      << opened.err;
  std::vector<std::filesystem::path> pdfs;
  for (const auto& e : std::filesystem::directory_iterator(tmp / "pdfs")) pdfs.push_back(e.path());
  // Must hold before pdfs[0] is read. It also shows that the shortened name was used once, with no
  // second file beside it.
  ASSERT_EQ(pdfs.size(), 1u);
  auto fileName = pdfs[0].filename().string();
  // The size is in bytes. "Statement " takes 10 and the dates with the extension take 29, which
  // leaves 161, or at most 80 of the two-byte letters. The cut falls in the customer's name, so
  // the dates at the end survive.
  EXPECT_LE(fileName.size(), 200u);
  EXPECT_TRUE(fileName.starts_with("Statement αβγ")) << fileName;
  EXPECT_TRUE(fileName.ends_with(" 2026-01-01 to 2026-03-31.pdf")) << fileName;
  EXPECT_TRUE(readFile(pdfs[0]).starts_with("%PDF-"));
}

// A one-line invoice of ten dollars, sent, issued on the first of January of `year`.
json::Json sentInvoice(int64_t customerId, const std::string& year) {
  return {{"customerId", customerId},
          {"issueDate", year + "-01-01"},
          {"dueDate", year + "-01-31"},
          {"currencyCode", "USD"},
          {"status", "sent"},
          {"lines", {{{"description", "Work"}, {"quantity", "1"}, {"unitPrice", "10"}}}}};
}

// The invoice is due on 2040-01-31. The sweeps run from the harmless ones to the one that flips
// it, since a flipped invoice could not show the earlier zeros.
TEST(CallCommandTest, TheTestClockMovesTodayForEveryServiceAndAnUnreadableOneIsIgnored) {
  TempDir tmp;
  auto dir = tmp.path().string();
  auto customer = RunProcess({ProgramPath(), "--data-dir", dir, "call", "customers.Service.Create",
                              R"({"name":"Acme Ltd"})"});
  ASSERT_EQ(customer.exitStatus, 0) << customer.err;
  auto invoice = sentInvoice(json::Json::parse(customer.out)["id"].get<int64_t>(), "2040");
  ASSERT_EQ(RunProcess({ProgramPath(), "--data-dir", dir, "call", "invoices.Service.Create",
                        invoice.dump()})
                .exitStatus,
            0);

  auto sweep = [&](const std::string& now) {
    return RunProcess({ProgramPath(), "--data-dir", dir, "call", "invoices.Service.MarkOverdue"},
                      {"LEDGORA_TEST_NOW=" + now});
  };
  // The bad value is reported but does not stop the run. Today stays the machine's date, long
  // before 2040, so nothing is flipped.
  auto unreadable = sweep("next tuesday");
  EXPECT_EQ(unreadable.out, "0\n");
  EXPECT_NE(unreadable.err.find("LEDGORA_TEST_NOW is neither a timestamp nor a date"),
            std::string::npos);
  EXPECT_EQ(sweep("2040-01-31").out, "0\n") << "due today is not overdue";
  // One day past the due date, given as a full timestamp where the sweep before it used a bare
  // date; both forms are accepted.
  auto moved = sweep("2040-02-01T09:00:00Z");
  EXPECT_EQ(moved.out, "1\n") << moved.err;
  EXPECT_NE(moved.err.find("msg=\"clock shifted for testing\" now=2040-02-01T09:00:00Z"),
            std::string::npos);
}

TEST(CallCommandTest, RecordsAndActivityWrittenUnderTheTestClockCarryItsTime) {
  TempDir tmp;
  auto dir = tmp.path().string();
  const std::vector<std::string> moved = {"LEDGORA_TEST_NOW=2040-02-01T09:00:00Z"};
  auto customer = RunProcess({ProgramPath(), "--data-dir", dir, "call", "customers.Service.Create",
                              R"({"name":"Acme Ltd"})"},
                             moved);
  ASSERT_EQ(customer.exitStatus, 0) << customer.err;
  auto invoice = sentInvoice(json::Json::parse(customer.out)["id"].get<int64_t>(), "2040");
  auto created = RunProcess(
      {ProgramPath(), "--data-dir", dir, "call", "invoices.Service.Create", invoice.dump()}, moved);
  ASSERT_EQ(created.exitStatus, 0) << created.err;

  auto opened = db::Open(tmp.path());
  ASSERT_TRUE(opened) << opened.error().message;
  auto stamps = (*opened)->Read([](db::Conn& c) {
    std::vector<std::string> out;
    // UNION ALL keeps equal rows. A plain UNION would merge identical stamps and make the count
    // below depend on timing.
    auto st = c.Prepare(
        "SELECT created_at FROM customers UNION ALL SELECT updated_at FROM customers "
        "UNION ALL SELECT created_at FROM invoices UNION ALL SELECT timestamp FROM activity_log");
    while (st && *st->Step()) out.push_back(st->Text(0));
    return out;
  });
  // Two from the customer, one from the invoice and two activity rows make five. The exact count
  // also guards the loop against passing on an empty list.
  ASSERT_EQ(stamps.size(), 5u) << "a customer, an invoice and a row for each";
  for (const auto& stamp : stamps) {
    // The prefix allows 09:00 to 09:09, so a slow run still passes although the clock moves on
    // from nine.
    EXPECT_TRUE(stamp.starts_with("2040-02-01T09:0")) << stamp;
  }
}

// Many calls at once on one folder: each process opens the books, brings the
// schema up to date and writes while the others do the same. A lock met
// while opening must be waited out like any later one, never reported.
#ifdef LEDGORA_SANITIZED_BUILD
// A sanitized program writes several times slower, so forty queued for the
// write lock would outlast its five-second wait by design, not by fault.
constexpr int kAtOnce = 20;
#else
// The tests below work out their expected totals from this constant, so it can change without
// touching them.
constexpr int kAtOnce = 40;
#endif

// Starts one thread per process, so that no launch waits for another to finish, and returns the
// results in order of index. The argument function is called from several threads at the same
// time, so it must not change shared state.
std::vector<testing::ProcessResult> runAtOnce(const std::string& dir, int count,
                                              const std::function<std::string(int)>& argument,
                                              const std::string& operation) {
  // Sized before any thread starts. Each thread then writes to its own slot and the vector never
  // moves, so no lock is needed.
  std::vector<testing::ProcessResult> results(static_cast<size_t>(count));
  std::vector<std::thread> threads;
  for (int i = 0; i < count; ++i) {
    // The index is captured by value because the loop goes on changing it. The rest is captured by
    // reference, which holds because every thread is joined before the function returns.
    threads.emplace_back([&, i] {
      results[static_cast<size_t>(i)] =
          RunProcess({ProgramPath(), "--data-dir", dir, "call", operation, argument(i)});
    });
  }
  for (auto& t : threads) t.join();
  return results;
}

// Answers "ok" when SQLite finds nothing wrong, otherwise the first problem it lists, which then
// shows in the failed comparison.
std::string integrityOf(const std::filesystem::path& dataDir) {
  auto db = db::Db::OpenFile(dataDir / "ledgora.db");
  EXPECT_TRUE(db);
  return (*db)->Read([](db::Conn& c) {
    auto st = c.Prepare("PRAGMA integrity_check");
    EXPECT_TRUE(st && *st->Step());
    return std::string(st->Text(0));
  });
}

TEST(CallCommandTest, FortyCallsStartedAtOnceOnAFreshFolderAllSucceedOnOneSchema) {
  // The race to create the database happens once per folder, so each round gets a new one. The
  // directory itself doesn't exist yet either, which adds its creation to the race.
  for (int round = 0; round < 3; ++round) {
    TempDir tmp;
    auto dir = tmp / "books";
    auto results = runAtOnce(
        dir.string(), kAtOnce,
        [](int i) {
          return json::Json{{"name", "Customer " + std::to_string(i)}}.dump();
        },
        "customers.Service.Create");
    for (const auto& r : results) ASSERT_EQ(r.exitStatus, 0) << "round " << round << ": " << r.err;

    EXPECT_EQ(schemaVersion(dir), 9);
    EXPECT_EQ(integrityOf(dir), "ok");
    auto listed = RunProcess({ProgramPath(), "--data-dir", dir.string(), "call",
                              "customers.Service.List", R"({"includeArchived":true})"});
    // Every process added one customer, so a smaller list would mean a write was lost although its
    // process reported success.
    EXPECT_EQ(json::Json::parse(listed.out).size(), static_cast<size_t>(kAtOnce)) << listed.err;
  }
}

TEST(CallCommandTest, FortyInvoicesCreatedAtOnceGetDistinctGapFreeNumbers) {
  TempDir tmp;
  auto dir = tmp.path().string();
  // The customer is created first and alone, so the database already exists and the contest is
  // over the invoice counter.
  auto customer = RunProcess({ProgramPath(), "--data-dir", dir, "call", "customers.Service.Create",
                              R"({"name":"Acme Ltd"})"});
  ASSERT_EQ(customer.exitStatus, 0) << customer.err;
  auto invoice = sentInvoice(json::Json::parse(customer.out)["id"].get<int64_t>(), "2026");

  // Shared by both rounds, so a number given out again in the second round is caught too: insert
  // reports false for one already present.
  std::set<std::string> numbers;
  for (int round = 0; round < 2; ++round) {
    auto results = runAtOnce(
        dir, kAtOnce, [&](int) { return invoice.dump(); }, "invoices.Service.Create");
    for (const auto& r : results) {
      ASSERT_EQ(r.exitStatus, 0) << "round " << round << ": " << r.err;
      EXPECT_TRUE(
          numbers.insert(json::Json::parse(r.out)["invoice"]["number"].get<std::string>()).second)
          << r.out;
    }
  }
  // The default numbering counts up from one, so distinct numbers with none
  // skipped are exactly the first ones.
  std::set<std::string> expected;
  // Any of the numbers would serve as the pattern: what comes before its first digit is taken as
  // the prefix, and the length of the rest as the width.
  auto first = *numbers.begin();
  auto digits = first.find_first_of("0123456789");
  ASSERT_NE(digits, std::string::npos) << first;
  auto width = first.size() - digits;
  for (int n = 1; n <= 2 * kAtOnce; ++n) {
    auto text = std::to_string(n);
    // Pads with zeros to the width: with a width of four, 7 becomes 0007. The comparison comes
    // before the subtraction because the sizes are unsigned, and a text longer than the width
    // would wrap to a huge count.
    expected.insert(first.substr(0, digits) +
                    std::string(width > text.size() ? width - text.size() : 0, '0') + text);
  }
  // Comparing the sets catches both directions: a gap leaves an expected number out, and a jump
  // brings in one beyond the last.
  EXPECT_EQ(numbers, expected);
  EXPECT_EQ(integrityOf(tmp.path()), "ok");
}

}  // namespace
}  // namespace ledgora::app
