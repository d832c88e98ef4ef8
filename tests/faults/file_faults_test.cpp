// The files the program writes itself, with the Nth open, write, sync or
// rename failing: the operation says so, the file that was there is whole
// (its old bytes or its new ones), no temporary stands under a final name,
// and the same operation then succeeds.
#include <array>
#include <atomic>
#include <fstream>
#include <functional>
#include <mutex>

#include <fmt/format.h>
#include <fmt/ranges.h>
#include <gtest/gtest.h>

#include "app/app.h"
#include "app/services.h"
#include "backup/backup.h"
#include "db/open.h"
#include "files/files.h"
#include "logging/logging.h"
#include "pendingrestore/pendingrestore.h"
#include "support/books.h"
#include "support/temp_dir.h"
#include "windowstate/windowstate.h"
#include "ziparchive/ziparchive.h"

namespace ledgora {
namespace {

namespace fs = std::filesystem;
using files::Step;
using testing::TempDir;

// One way for a step to fail, in the terms the hook needs: which step, which errno value it
// answers, and whether later steps of that kind fail as well. An empty one together with nth 0 is
// used where steps are only counted.
struct FileFault {
  Step step;
  int err;
  bool sticky;  // a full disk stays full until disarmed
  const char* name;
};

// Write stands here twice on purpose. With EIO only one write fails and whatever the operation
// does next can succeed; with ENOSPC every later write in the same run fails too, so an operation
// that tries again or writes something else on its way out meets the fault a second time.
const FileFault kFaults[] = {
    {Step::Open, EIO, false, "an open fails"},       {Step::Write, EIO, false, "a write fails"},
    {Step::Write, ENOSPC, true, "the disk is full"}, {Step::Sync, EIO, false, "a sync fails"},
    {Step::Rename, EIO, false, "a rename fails"},
};

// The hook's state; steps are counted from the last Arm.
struct Plan {
  // Held by the hook and by arm, disarm and calls, so the counters stay exact when steps come from
  // more than one thread.
  std::mutex mu;
  FileFault fault{};
  int nth = 0;  // 0: count only
  bool fired = false;
  // Indexed by the numeric value of Step, so the array has to grow if a step with a value above 3
  // is ever added.
  std::array<int, 4> calls{};
};
Plan plan;

// Counts the step before deciding anything, so a count-only plan still sees every step. Answers 0
// to let the step go ahead, or the errno value it should fail with.
int hook(Step step) {
  std::lock_guard lock(plan.mu);
  int n = ++plan.calls[static_cast<size_t>(step)];
  if (plan.nth == 0 || plan.fault.step != step) return 0;
  // With nth 2, a one-off fault fails the second step of its kind and lets the third through,
  // while a sticky one fails the second, the third and so on until disarm.
  if (n == plan.nth || (plan.fault.sticky && n > plan.nth)) {
    plan.fired = true;
    return plan.fault.err;
  }
  return 0;
}

// Starts a new plan from zero. The hook goes in last, so the first step it sees already meets the
// new fault and cleared counters.
void arm(const FileFault& fault, int nth) {
  std::lock_guard lock(plan.mu);
  plan.fault = fault;
  plan.nth = nth;
  plan.fired = false;
  plan.calls = {};
  files::SetFaultHook(hook);
}

// Ends counting; answers whether the fault fired.
bool disarm() {
  // The hook comes out before the plan is touched, so what follows runs without faults. The
  // counters are left as they are, which lets calls be asked after disarm.
  files::SetFaultHook(nullptr);
  std::lock_guard lock(plan.mu);
  plan.nth = 0;
  return plan.fired;
}

// Steps of one kind since the last arm; the numbers stay readable until the next arm clears them.
int calls(Step step) {
  std::lock_guard lock(plan.mu);
  return plan.calls[static_cast<size_t>(step)];
}

// Reads in binary, so comparisons are byte for byte. A file that cannot be opened reads as an
// empty string, not as an error.
std::string slurp(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Replaces whatever the file held. The stream is a temporary, so it is flushed and closed before
// the function returns and the next step finds all the bytes on the file.
void spit(const fs::path& p, const std::string& bytes) {
  std::ofstream(p, std::ios::binary) << bytes;
}

// One file-writing operation and what must hold around it.
struct Scenario {
  // Fresh state with the earlier file in place; called before every run.
  std::function<void()> setUp;
  // Called again without setUp after a failure, so it has to work on top of whatever the failed
  // run left behind.
  std::function<Status()> run;
  // What must hold once the run has failed (false) or succeeded (true).
  std::function<void(bool succeeded)> check;
};

// Fails each step of the operation in turn, every way in kFaults.
void StepThrough(const Scenario& s) {
  // The clean run comes first with nth 0: it shows the operation works at all and yields the
  // number of steps of each kind that the loops below go through.
  s.setUp();
  arm({}, 0);
  auto clean = s.run();
  disarm();
  ASSERT_TRUE(clean) << clean.error().message;
  std::array<int, 4> counted{};
  for (auto step : {Step::Open, Step::Write, Step::Sync, Step::Rename})
    counted[static_cast<size_t>(step)] = calls(step);
  s.check(true);

  int injected = 0;
  for (const auto& fault : kFaults) {
    int total = counted[static_cast<size_t>(fault.step)];
    // Goes one past the counted total. With two writes, nth 1 and 2 must each make the run fail,
    // and nth 3 is never reached, so that run must succeed and ends the loop. A kind the operation
    // does not use has total 0 and ends at nth 1 in the same way.
    for (int nth = 1; nth <= total + 1; ++nth) {
      SCOPED_TRACE(fmt::format("{} at step {} of {}", fault.name, nth, total));
      s.setUp();
      arm(fault, nth);
      auto outcome = s.run();
      // A fault that did not fire leaves an undisturbed run, which must succeed. If this happens
      // before total + 1, the run took fewer steps than the clean one, and the injected positions
      // no longer cover it.
      if (!disarm()) {
        EXPECT_TRUE(outcome) << outcome.error().message;
        EXPECT_EQ(nth, total + 1) << "a run takes as many steps as the clean one";
        break;
      }
      ++injected;
      ASSERT_FALSE(outcome) << "reported success although a step failed";
      EXPECT_FALSE(outcome.error().message.empty());
      s.check(false);
      // The retry runs with the hook removed and without setUp, so a leftover temporary or
      // half-made folder from the failed run would show here.
      auto retried = s.run();
      ASSERT_TRUE(retried) << retried.error().message;
      s.check(true);
      // An ASSERT inside a check lambda leaves only that lambda, so the failure state is asked for
      // here; otherwise one broken step would be reported again for each later one.
      if (::testing::Test::HasFailure()) return;
    }
  }
  // Without this the test would pass with nothing proven if the operation never reached the hook:
  // each loop would end at nth 1.
  EXPECT_GT(injected, 0);
}

TEST(FileFaultTest, WindowStateKeepsTheLastSizeWhole) {
  TempDir dir;
  const std::string old = "{\n  \"width\": 1400,\n  \"height\": 900\n}";
  StepThrough({
      .setUp = [&] { spit(dir / "window.json", old); },
      .run =
          [&] {
            return windowstate::Save(dir.path(), {1600, 1000});
          },
      .check =
          [&](bool succeeded) {
            // The folder holds nothing but the final file after success and after failure alike,
            // so a temporary left behind fails the test whatever its name.
            EXPECT_EQ(testing::FileNames(dir.path()), std::vector<std::string>{"window.json"});
            auto expected =
                succeeded ? windowstate::Size{1600, 1000} : windowstate::Size{1400, 900};
            EXPECT_EQ(windowstate::Load(dir.path()), expected);
            // Loading the right size is not enough after a failure: the file must still have its
            // earlier bytes, not a rewritten equivalent.
            if (!succeeded) EXPECT_EQ(slurp(dir / "window.json"), old);
          },
  });
}

TEST(FileFaultTest, RestoreMarkerIsTheEarlierOneOrTheNewOne) {
  TempDir dir;
  std::string old;
  StepThrough({
      .setUp =
          [&] {
            // The earlier marker is made by Queue itself, in a folder that starts out absent. This
            // runs before arm, so it takes no faults and adds nothing to the counts.
            fs::remove_all(dir / "data");
            ASSERT_TRUE(
                pendingrestore::Queue(dir / "data", "/backups/ledgora-20260101-000000.zip", "zip"));
            // Read anew each time, because every setUp writes the marker again and the comparison
            // must be with the bytes this run started from.
            old = slurp(dir / "data" / pendingrestore::kMarkerName);
          },
      .run =
          [&] {
            return pendingrestore::Queue(dir / "data", "/backups/ledgora-20260520-120000.sqlite",
                                         "sqlite");
          },
      .check =
          [&](bool succeeded) {
            EXPECT_EQ(testing::FileNames(dir / "data"),
                      std::vector<std::string>{pendingrestore::kMarkerName});
            auto marker = pendingrestore::Read(dir / "data");
            // Two different failures end here: the marker could not be read, or it was read and
            // there is none. The message tells them apart.
            ASSERT_TRUE(marker && *marker) << (marker ? "no marker" : marker.error().message);
            EXPECT_EQ((*marker)->format, succeeded ? "sqlite" : "zip");
            if (!succeeded) EXPECT_EQ(slurp(dir / "data" / pendingrestore::kMarkerName), old);
          },
  });
}

// Stands in for the user at the save dialog: always picks `answer`.
class ChoosingDesktop : public platform::Desktop {
 public:
  std::string answer;
  // What OpenDefault was asked to open, in order, so a test can tell that nothing was shown to the
  // user after a failed write.
  std::vector<std::string> opened;
  Result<std::string> SaveFileDialog(const std::string&, const std::string&,
                                     const std::vector<platform::FileFilter>&) override {
    return answer;
  }
  Result<std::string> OpenFileDialog(const std::string&,
                                     const std::vector<platform::FileFilter>&) override {
    return answer;
  }
  Result<std::string> ChooseFolderDialog(const std::string&) override { return answer; }
  Status OpenDefault(const std::string& uri) override {
    opened.push_back(uri);
    return Ok();
  }
  void Quit() override {}
};

// Builds the real services over a temporary database with one sent invoice of 12 x 80 EUR. All of
// this happens before any fault is armed, so the faults meet only the saving or opening of the
// PDF.
class PdfFaultTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto opened = db::Open(dir.path());
    ASSERT_TRUE(opened) << opened.error().message;
    services = app::Services::Build(*opened, dir.path(), app::SystemClock());
    auto customer = services->customers.Create({.name = "Acme Ltd"});
    ASSERT_TRUE(customer) << customer.error().message;
    invoices::CreateInput in{.customerId = customer->id,
                             .issueDate = "2026-05-20",
                             .dueDate = "2026-06-19",
                             .currencyCode = "EUR",
                             .status = "sent"};
    in.lines.push_back({.description = "Design work", .quantity = "12", .unitPrice = "80"});
    auto created = services->invoices.Create(in);
    ASSERT_TRUE(created) << created.error().message;
    invoiceId = created->invoice.id;
    // The app borrows the desktop and the services by pointer. It is declared after both, so it is
    // destroyed before them.
    app =
        app::App{dir.path(), "v1", "", false, &desktop, &services->invoices, &services->statements};
  }
  void TearDown() override { services->db->Close(); }

  TempDir dir;
  std::unique_ptr<app::Services> services;
  ChoosingDesktop desktop;
  app::App app;
  int64_t invoiceId = 0;
  // Passes wholePdf itself, which is why the tests also compare with it to tell a new document
  // from the earlier copy.
  const std::string old = "%PDF-1.4 an earlier copy of the invoice, whole\n%%EOF\n";
};

// Looks at both ends, since a document cut short still starts correctly. The end marker must begin
// within the last 8 bytes, which leaves room for its 5 characters and a few more such as a
// newline. For input under 8 bytes the subtraction wraps to a huge offset, find gives npos and the
// answer is false.
bool wholePdf(const std::string& bytes) {
  return bytes.starts_with("%PDF-") && bytes.find("%%EOF", bytes.size() - 8) != std::string::npos;
}

TEST_F(PdfFaultTest, SavingOverAnEarlierPdfLeavesOneOrTheOtherWhole) {
  auto folder = dir / "Documents";
  fs::create_directories(folder);
  desktop.answer = (folder / "INV-0001.pdf").string();
  StepThrough({
      .setUp = [&] { spit(folder / "INV-0001.pdf", old); },
      .run = [&]() -> Status { return app.SaveInvoicePDF(invoiceId).map([](auto&&) {}); },
      .check =
          [&](bool succeeded) {
            EXPECT_EQ(testing::FileNames(folder), std::vector<std::string>{"INV-0001.pdf"});
            auto bytes = slurp(folder / "INV-0001.pdf");
            if (succeeded) {
              EXPECT_TRUE(wholePdf(bytes) && bytes != old) << bytes.substr(0, 40);
            } else {
              // Compared inside EXPECT_TRUE so that a mismatch prints a size and not two binary
              // documents.
              EXPECT_TRUE(bytes == old)
                  << "the earlier copy became " << bytes.size() << " other bytes";
            }
          },
  });
}

TEST_F(PdfFaultTest, OpeningAPdfAgainLeavesTheKeptCopyWholeAndOpensNothingHalfWritten) {
  auto kept = dir / "pdfs" / "INV-0001.pdf";
  StepThrough({
      .setUp =
          [&] {
            fs::create_directories(kept.parent_path());
            spit(kept, old);
            // Cleared only in setUp, not before the retry. A failed run must add nothing, so after
            // the retry the count is still exactly one.
            desktop.opened.clear();
          },
      .run = [&] { return app.OpenInvoicePDF(invoiceId); },
      .check =
          [&](bool succeeded) {
            EXPECT_EQ(testing::FileNames(kept.parent_path()),
                      std::vector<std::string>{"INV-0001.pdf"});
            auto bytes = slurp(kept);
            if (succeeded) {
              EXPECT_TRUE(wholePdf(bytes) && bytes != old);
              EXPECT_EQ(desktop.opened.size(), 1u);
            } else {
              EXPECT_TRUE(bytes == old)
                  << "the earlier copy became " << bytes.size() << " other bytes";
              EXPECT_TRUE(desktop.opened.empty());
            }
          },
  });
}

TEST(FileFaultTest, ABackupArchiveAppearsWholeOrNotAtAll) {
  TempDir tmp;
  auto data = tmp / "data", folder = tmp / "backups";
  testing::MakeBooks(data, "old", 20);
  fs::create_directories(data / "pdfs");
  spit(data / "pdfs" / "INV-0001.pdf", "%PDF-1.4 kept\n%%EOF\n");
  auto opened = db::Open(data);
  ASSERT_TRUE(opened) << opened.error().message;
  settings::Service settings{*opened};
  auto svc = backup::New(*opened, settings, data / "ledgora.db", data);
  ASSERT_TRUE(svc.SaveConfig({.folder = folder.string(), .schedule = "daily", .retainCount = 5}));
  auto clock = std::chrono::system_clock::from_time_t(1779278400);  // 2026-05-20T12:00:00Z
  // The service reads the clock through a reference, so moving the variable below changes the time
  // it sees and with it the name of the next archive.
  svc.now = [&] { return clock; };
  auto earlier = svc.BackupNow();
  ASSERT_TRUE(earlier) << earlier.error().message;
  const auto earlierBytes = slurp(*earlier);
  // A day later the archive gets a name of its own, so the earlier one is a bystander that must
  // keep its bytes through every run. Two archives stay under the retain count of 5, so neither is
  // due for removal.
  clock += std::chrono::hours(24);
  const std::string archive = "ledgora-20260521-120000.zip";

  StepThrough({
      .setUp = [&] { fs::remove(folder / archive); },
      .run = [&]() -> Status { return svc.BackupNow().map([](auto&&) {}); },
      .check =
          [&](bool succeeded) {
            auto expected = std::vector<std::string>{"ledgora-20260520-120000.zip"};
            if (succeeded) expected.push_back(archive);
            EXPECT_EQ(testing::FileNames(folder), expected);
            EXPECT_EQ(slurp(*earlier), earlierBytes);
            // The database snapshot made on the way to the archive lives in the data folder and
            // must be gone after a failed run too.
            for (const auto& name : testing::FileNames(data))
              EXPECT_FALSE(name.starts_with(".backup-snapshot-")) << name;
            if (succeeded) {
              auto zip = ziparchive::Reader::Open(folder / archive);
              ASSERT_TRUE(zip);
              for (const auto& e : zip->Entries()) EXPECT_TRUE(zip->Check(e)) << e.name;
              EXPECT_TRUE(zip->Find("ledgora.db") && zip->Find("pdfs/INV-0001.pdf"));
            }
          },
  });
  (*opened)->Close();
}

// Every line of every log file in the folder, in file order.
std::vector<std::string> logLines(const fs::path& dir) {
  std::vector<std::string> lines;
  for (const auto& name : testing::FileNames(dir)) {
    auto text = slurp(dir / name);
    // The loop below takes only pieces that end in a newline, so a cut-off last record would
    // silently vanish from the result; it is caught here instead.
    EXPECT_TRUE(text.empty() || text.back() == '\n') << name << " ends inside a record";
    size_t at = 0;
    for (size_t nl; (nl = text.find('\n', at)) != std::string::npos; at = nl + 1)
      lines.push_back(text.substr(at, nl - at));
  }
  return lines;
}

TEST(FileFaultTest, ALogThatCannotBeWrittenLosesOnlyThatRecordAndGoesOn) {
  // Small files, so the run rotates and its renames are stepped through too.
  TempDir tmp;
  // Five of these records fit in 300 bytes and a sixth does not, so twelve need three files. Ten
  // backups are more than that, so rotation drops none of them.
  auto dir = tmp / "logs";
  auto records = [] {
    std::vector<std::string> out;
    for (int i = 0; i < 12; ++i)
      out.push_back(
          fmt::format("time=t level=INFO msg=\"record {:02d}\" pad=xxxxxxxxxxxxxxxx\n", i));
    return out;
  }();
  for (const auto& fault : kFaults) {
    if (fault.step == Step::Open || fault.step == Step::Sync)
      continue;  // the log opens itself and never syncs
    // No clean run counts the steps here; the loop goes on until an armed fault is not reached.
    for (int nth = 1;; ++nth) {
      SCOPED_TRACE(fmt::format("{} at step {}", fault.name, nth));
      fs::remove_all(dir);
      logging::RotatingFile file(dir / "ledgora.log", {.maxBytes = 300, .maxBackups = 10});
      std::vector<std::string> kept;
      arm(fault, nth);
      int failed = 0;
      for (const auto& r : records) {
        if (file.Write(r)) {
          // Kept without its newline, the form in which logLines returns it.
          kept.push_back(r.substr(0, r.size() - 1));
        } else {
          ++failed;
        }
      }
      bool fired = disarm();
      // Once the disk has room again, the log goes on.
      ASSERT_TRUE(file.Write("time=t level=INFO msg=after\n"));
      kept.push_back("time=t level=INFO msg=after");
      file.Close();
      auto lines = logLines(dir);
      // File names do not sort in the order the records were written once the log has rotated, so
      // both sides are sorted. Duplicates survive sorting, so a record written twice still shows.
      std::sort(lines.begin(), lines.end());
      std::sort(kept.begin(), kept.end());
      EXPECT_EQ(lines, kept)
          << "each record is in the files whole, once, exactly when its write succeeded";
      if (!fired) {
        EXPECT_EQ(failed, 0);
        // The fault must have fired for at least one position, or the loop has proven nothing.
        EXPECT_GT(nth, 1);
        break;
      }
      EXPECT_GT(failed, 0);
      if (::testing::Test::HasFailure()) return;
    }
  }
}

TEST(FileFaultTest, TheProcessLoggerCarriesOnWhenItsFileFails) {
  TempDir tmp;
  auto handle = logging::Setup(tmp.path());
  ASSERT_TRUE(handle) << handle.error().message;
  logging::Info("before the disk filled");
  // Sticky from the first write on, so a second attempt at the same record within the call would
  // fail as well.
  arm({Step::Write, ENOSPC, true, "the disk is full"}, 1);
  logging::Error("while the disk is full", {{"err", "no space"}});
  // Logging returns nothing to check, so the fired flag is the proof that the record really met
  // the fault.
  EXPECT_TRUE(disarm());
  logging::Info("after the disk had room again");
  handle->close();
  auto lines = logLines(tmp / "logs");
  // Exactly two: the lost record is neither written later nor left as a fragment in front of the
  // next one.
  ASSERT_EQ(lines.size(), 2u) << fmt::format("{}", lines);
  EXPECT_NE(lines[0].find("msg=\"before the disk filled\""), std::string::npos);
  EXPECT_NE(lines[1].find("msg=\"after the disk had room again\""), std::string::npos);
}

}  // namespace
}  // namespace ledgora
