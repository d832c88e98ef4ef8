/*
 * Queues a restore, lets ApplyIfPending carry it out on a temporary data directory, and then asks
 * which books are there: the old ones or the restored ones, whole in either case. Queueing leaves
 * a marker that the next ApplyIfPending acts on, and a failed apply leaves a report that
 * TakeFailure hands out once. ApplyIfPending calls a hook with the name of each step before taking
 * it; the tests use this to list the steps, to make one fail, or to kill the process there. The
 * failure and kill tests take their steps from such a listing, with the old books put back between
 * rounds.
 */
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <map>

#include "fixture.h"
#include "zip_craft.h"

namespace ledgora::pendingrestore {
namespace {

using testing::Books;
using testing::CraftedEntry;
using testing::WriteCraftedZip;

// Every file under the folder, relative to it.
std::set<std::string> filesUnder(const fs::path& dir) {
  std::set<std::string> out;
  for (const auto& e : fs::recursive_directory_iterator(dir)) {
    // The relative call resolves symbolic links, so a link to a file is listed under the name of
    // its target.
    if (!e.is_directory()) out.insert(fs::relative(e.path(), dir).string());
  }
  return out;
}

TEST_F(RestoreTest, ZipRestoreFromAnotherMachineReplacesTheBooksAndKeepsTheOldOnesAside) {
  auto backup = MakeBackup(30, {"INV-0001.pdf", "INV-0002.pdf"});
  fs::create_directories(live / "pdfs");
  // One PDF shares its name with an entry of the backup and one does not: the first must be
  // overwritten and the second left alone, as the folder is merged and not replaced.
  spit(live / "pdfs" / "INV-0001.pdf", "old copy");
  spit(live / "pdfs" / "kept.pdf", "only here");
  spit(live / "ledgora.db-wal", "");
  spit(live / "ledgora.db-shm", "");
  ASSERT_TRUE(CheckAndQueue(live, backup.string()));

  ASSERT_TRUE(ApplyIfPending(live));

  EXPECT_EQ(Books(live), "new x30");
  EXPECT_EQ(slurp(live / "pdfs" / "INV-0001.pdf"), "%PDF-1.4 INV-0001.pdf");
  EXPECT_EQ(slurp(live / "pdfs" / "INV-0002.pdf"), "%PDF-1.4 INV-0002.pdf");
  EXPECT_EQ(slurp(live / "pdfs" / "kept.pdf"), "only here");
  EXPECT_FALSE(markerPresent());
  EXPECT_FALSE(TakeFailure(live)->has_value());
  EXPECT_FALSE(fs::exists(live / "ledgora.db.restoring"));
  // The log and shared memory files move along with the old database and keep SQLite's naming,
  // database name plus suffix. Left in place, they would sit beside a database they do not belong
  // to.
  EXPECT_TRUE(fs::exists(live / "ledgora.db.pre-restore-wal"));
  EXPECT_TRUE(fs::exists(live / "ledgora.db.pre-restore-shm"));

  // The set-aside copy is the old books, whole.
  fs::create_directories(tmp / "aside");
  // Books looks for ledgora.db in the folder it is given, so the copy needs that name. Reading it
  // elsewhere leaves the live folder as it was.
  fs::copy_file(live / "ledgora.db.pre-restore", tmp / "aside" / "ledgora.db");
  EXPECT_EQ(Books(tmp / "aside"), "old x20");
}

TEST_F(RestoreTest, LegacyCopyRestoresIntoADataDirectoryWithoutADatabase) {
  auto legacy = MakeLegacyCopy();
  fs::remove(dbPath());
  ASSERT_TRUE(CheckAndQueue(live, legacy.string()));
  ASSERT_TRUE(ApplyIfPending(live));
  EXPECT_EQ(Books(live), "new x30");
  // With no live database there is nothing to set aside, and its absence must not stop the
  // restore.
  EXPECT_FALSE(fs::exists(live / "ledgora.db.pre-restore"));
  EXPECT_FALSE(markerPresent());
}

TEST_F(RestoreTest, PdfEntriesAreFlattenedIntoThePdfsFolderAndNothingLandsOutsideIt) {
  auto archive = tmp / "hostile.zip";
  // Only the last part of a name under pdfs/ counts, with either slash as separator, so the first
  // two PDFs become x.pdf and y.pdf. The entries outside pdfs/, the symbolic link and the names
  // with no file part are skipped.
  WriteCraftedZip(archive, {
                               {.name = "ledgora.db", .content = NewDatabaseBytes()},
                               {.name = "pdfs/../../x.pdf", .content = "x"},
                               {.name = "pdfs/..\\..\\y.pdf", .content = "y"},
                               {.name = "pdfs/sub/z.pdf", .content = "z"},
                               {.name = "/abs.pdf", .content = "abs"},
                               {.name = "../escape.pdf", .content = "escape"},
                               {.name = "pdfs/link.pdf", .content = "/etc/passwd", .symlink = true},
                               {.name = "pdfs/..", .content = "dots"},
                               {.name = "pdfs/", .content = ""},
                           });
  // A link planted in the folder under an entry's name is not followed.
  fs::create_directories(live / "pdfs");
  spit(tmp / "outside.txt", "untouched");
  fs::create_symlink(tmp / "outside.txt", live / "pdfs" / "z.pdf");
  // Taken before Queue, so a marker left behind would show up among the added files.
  auto before = filesUnder(tmp.path());
  ASSERT_TRUE(Queue(live, archive.string(), "zip"));
  ASSERT_TRUE(ApplyIfPending(live));

  EXPECT_EQ(Books(live), "new x30");
  EXPECT_EQ(slurp(live / "pdfs" / "x.pdf"), "x");
  EXPECT_EQ(slurp(live / "pdfs" / "y.pdf"), "y");
  EXPECT_TRUE(fs::is_symlink(live / "pdfs" / "z.pdf"));
  EXPECT_EQ(slurp(tmp / "outside.txt"), "untouched");
  EXPECT_FALSE(fs::exists(live / "pdfs" / "link.pdf"));
  EXPECT_FALSE(fs::exists("/abs.pdf"));
  std::set<std::string> added;
  for (const auto& f : filesUnder(tmp.path()))
    if (!before.count(f)) added.insert(f);
  // The full set is compared, so a file written anywhere else under the temporary folder fails the
  // test. The live database is missing here because its name existed before.
  EXPECT_EQ(added, (std::set<std::string>{"live/ledgora.db.pre-restore", "live/pdfs/x.pdf",
                                          "live/pdfs/y.pdf"}));
}

TEST_F(RestoreTest, ARestoreThatCannotApplyLeavesTheLiveBooksAndRemovesTheMarker) {
  auto newBytes = NewDatabaseBytes();
  auto corrupt = newBytes;
  // The first 4196 bytes stay intact, so the file keeps its SQLite header and the damage has to be
  // found deeper in. Every seventh byte is overwritten from there up to 24576.
  for (size_t i = 4096 + 100; i < corrupt.size() && i < 4096 * 6; i += 7) corrupt[i] = '\x5a';
  auto newer = NewerDatabaseBytes();
  auto foreign = ForeignDatabaseBytes();
  spit(tmp / "foreign.db", foreign);
  auto zipOf = [&](const std::string& name, std::vector<CraftedEntry> entries) {
    auto path = tmp / name;
    WriteCraftedZip(path, entries);
    return path.string();
  };
  auto deleted = MakeBackup();

  // The message is compared as a prefix, since some go on with details such as sizes or SQLite's
  // own wording. The limit is lowered for one case only, where 4096 bytes are too few for the
  // database.
  struct Case {
    std::string source, format, message;
    uint64_t limit = kEntryLimit;
  } cases[] = {
      {deleted.string(), "zip",
       "backup file is no longer at \"" + deleted.string() + "\": No such file"},
      {zipOf("nodb.zip", {{.name = "pdfs/a.pdf", .content = "a"}}), "zip",
       "apply zip restore: backup zip contains no ledgora.db"},
      {zipOf("foreign.zip", {{.name = "ledgora.db", .content = foreign}}), "zip",
       "apply zip restore: backup database failed validation (current database untouched): it has "
       "no "
       "schema version"},
      {zipOf("newer.zip", {{.name = "ledgora.db", .content = newer}}), "zip",
       "apply zip restore: backup database failed validation (current database untouched): it was "
       "made "
       "by a newer version of Ledgora (schema 99"},
      {zipOf("corrupt.zip", {{.name = "ledgora.db", .content = corrupt}}), "zip",
       "apply zip restore: backup database failed validation (current database untouched): "},
      {zipOf("lying.zip", {{.name = "ledgora.db", .content = newBytes, .declaredSize = 4096}}),
       "zip",
       "apply zip restore: stage restored db (current database untouched): \"ledgora.db\" holds "
       "more "
       "data than its header declares"},
      {zipOf("link.zip", {{.name = "ledgora.db", .content = "/etc/passwd", .symlink = true}}),
       "zip",
       "apply zip restore: stage restored db (current database untouched): \"ledgora.db\" is a "
       "symbolic link"},
      {zipOf("twice.zip",
             {{.name = "ledgora.db", .content = newBytes}, {.name = "ledgora.db", .content = "x"}}),
       "zip", "apply zip restore: open backup zip: the zip holds the same name more than once"},
      {zipOf("bomb.zip", {{.name = "ledgora.db", .content = newBytes},
                          {.name = "pdfs/a.pdf", .content = std::string(1 << 20, 'a')},
                          {.name = "pdfs/b.pdf", .sharesDataOf = 1},
                          {.name = "pdfs/c.pdf", .sharesDataOf = 1}}),
       "zip", "apply zip restore: open backup zip: the zip's entries contradict their own headers"},
      {zipOf("overlap.zip",
             {{.name = "ledgora.db", .content = newBytes},
              {.name = "pdfs/outer.pdf", .containsNext = true},
              {.name = "pdfs/inner.pdf", .content = std::string(1 << 20, 'a'), .deflate = false}}),
       "zip",
       "apply zip restore: entries of this zip overlap one another — the backup looks tampered "
       "with"},
      {zipOf("big.zip", {{.name = "ledgora.db", .content = newBytes}}), "zip",
       "apply zip restore: stage restored db (current database untouched): \"ledgora.db\" expands "
       "to more than",
       4096},
      {(tmp / "foreign.db").string(), "sqlite",
       "apply legacy .sqlite restore: backup file failed validation (current database untouched): "
       "it has no "
       "schema version"},
  };
  // Removed only after its path is in the table. Queue still accepts that path, so the loss comes
  // to light when the restore is applied.
  fs::remove(deleted);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.source);
    ASSERT_TRUE(Queue(live, c.source, c.format));
    auto applied = ApplyIfPending(live, {.limits = {.entrySize = c.limit}});
    ASSERT_FALSE(applied);
    EXPECT_EQ(applied.error().message.substr(0, c.message.size()), c.message)
        << applied.error().message;
    EXPECT_EQ(Books(live), "old x20");
    EXPECT_FALSE(markerPresent());
    EXPECT_FALSE(fs::exists(live / "ledgora.db.restoring"));
    EXPECT_FALSE(fs::exists(live / "ledgora.db.pre-restore"));
    // Kept for the window, which shows it once.
    auto failure = TakeFailure(live);
    // The outer check is that the report could be read, the inner one that there was a report.
    ASSERT_TRUE(failure && failure->has_value());
    EXPECT_EQ((*failure)->source, c.source);
    EXPECT_EQ((*failure)->reason, applied.error().message);
    EXPECT_TRUE((*failure)->booksUnchanged);
    EXPECT_FALSE(TakeFailure(live)->has_value());
  }

  // A marker that cannot be parsed is removed as well; otherwise each later start would meet it
  // again. Its source is unknown, so the report leaves it empty.
  spit(live / kMarkerName, "{ not json");
  auto applied = ApplyIfPending(live);
  ASSERT_FALSE(applied);
  // 69 is the length of the expected text, which stops where the JSON parser's own wording begins.
  EXPECT_EQ(applied.error().message.substr(0, 69),
            "read pending restore marker: pending restore marker is corrupt: [json");
  EXPECT_FALSE(markerPresent());
  EXPECT_EQ(Books(live), "old x20");
  auto failure = TakeFailure(live);
  ASSERT_TRUE(failure && failure->has_value());
  EXPECT_EQ((*failure)->source, "");
  EXPECT_EQ((*failure)->reason, applied.error().message);
}

// A restore of either kind: the archive with a PDF, or the single-file copy.
class StepsTest : public RestoreTest {
 protected:
  // The fixture's own SetUp must run first, as the helpers build on the folders it makes. Each
  // source is created once and used for many applies.
  void SetUp() override {
    RestoreTest::SetUp();
    sources = {{"zip", MakeBackup(30, {"a.pdf"})}, {"sqlite", MakeLegacyCopy()}};
  }

  // The old books live with a write-ahead log beside them, and the restore queued.
  void Prepare(const std::string& format, const fs::path& source) {
    // The log file gives the sidecar step something to move. Only one of the two possible sidecars
    // is written, so that step comes up once in the list.
    spit(live / "ledgora.db-wal", "");
    ASSERT_TRUE(Queue(live, source.string(), format));
  }

  // The steps a clean apply takes, in order; the old books are put back.
  std::vector<std::string> StepsOf(const std::string& format) {
    // Runs a real apply to learn the steps, so the loops built on this list follow the code and
    // not a copy of it. The name arrives as a view and is stored as a string of its own.
    Prepare(format, sources[format]);
    std::vector<std::string> steps;
    EXPECT_TRUE(ApplyIfPending(live, {.before = [&](std::string_view step) -> Status {
                                 steps.emplace_back(step);
                                 return Ok();
                               }}));
    EXPECT_EQ(Books(live), "new x30");
    PutOldBooksBack();
    return steps;
  }

  // Does nothing if the old books are already live. Otherwise the set-aside copy is renamed over
  // the restored database and its sidecars are deleted, so the next round starts from the same
  // state.
  void PutOldBooksBack() {
    if (Books(live) == "old x20") return;
    fs::rename(live / "ledgora.db.pre-restore", dbPath());
    for (const char* suffix : {"-wal", "-shm"})
      fs::remove(live / (std::string("ledgora.db.pre-restore") + suffix));
    ASSERT_EQ(Books(live), "old x20");
  }

  std::map<std::string, fs::path> sources;
};

TEST_F(StepsTest, EachIrreversibleStepIsRecordedBeforeItIsTaken) {
  // The "record" steps write down what is about to happen, so a later start can tell how far an
  // interrupted apply came. The PDFs follow after "record activated", when the books are already
  // settled, and the single-file copy has none to bring.
  EXPECT_EQ(StepsOf("zip"),
            (std::vector<std::string>{"stage", "sync", "remove earlier copy", "record settingAside",
                                      "set aside", "set aside sidecar", "record activating",
                                      "activate", "record activated", "pdf", "clear"}));
  EXPECT_EQ(StepsOf("sqlite"),
            (std::vector<std::string>{"stage", "sync", "remove earlier copy", "record settingAside",
                                      "set aside", "set aside sidecar", "record activating",
                                      "activate", "record activated", "clear"}));
}

// Each step of an apply failing in turn: the books are whole, old or new,
// and the old ones are never lost.
TEST_F(StepsTest, AFailureAtAnyStepOfAnApplyLeavesWholeBooks) {
  const std::string untouched = "(current database untouched): injected";
  // For each failing step, the books expected afterwards and the error, empty where the apply
  // still succeeds. Up to "activate" a failure brings the old books back, except at the sidecar,
  // which is not worth giving up the restore for. From "record activated" on, the new books stay.
  const std::map<std::string, std::pair<std::string, std::string>> expected{
      {"stage", {"old x20", "stage restored db " + untouched}},
      {"sync", {"old x20", "stage restored db " + untouched}},
      {"remove earlier copy", {"old x20", "set aside current database " + untouched}},
      {"record settingAside", {"old x20", "set aside current database " + untouched}},
      {"set aside", {"old x20", "set aside current database " + untouched}},
      {"set aside sidecar", {"new x30", ""}},
      {"record activating",
       {"old x20", "record restore progress (previous database restored): injected"}},
      {"activate",
       {"old x20", "activate restored database (previous database restored): injected"}},
      {"record activated", {"new x30", ""}},
      {"pdf", {"new x30", ""}},
      {"clear", {"new x30", ""}},
  };
  for (const std::string format : {"zip", "sqlite"}) {
    for (const auto& failing : StepsOf(format)) {
      SCOPED_TRACE(format + ", failing: " + failing);
      ASSERT_TRUE(expected.count(failing));
      auto [books, message] = expected.at(failing);
      if (!message.empty())
        message =
            (format == "zip" ? "apply zip restore: " : "apply legacy .sqlite restore: ") + message;
      Prepare(format, sources[format]);
      auto applied = ApplyIfPending(live, {.before = [&](std::string_view step) -> Status {
                                      // Only the chosen step fails; every other one goes ahead,
                                      // including those that undo the work.
                                      return step == failing ? Fail("injected") : Ok();
                                    }});
      EXPECT_EQ(applied ? "" : applied.error().message, message);
      EXPECT_EQ(Books(live), books);
      if (books == "new x30") EXPECT_EQ(Aside(), "old x20");
      // A report must exist exactly when the apply returned an error, so a tolerated failure stays
      // silent.
      EXPECT_EQ(TakeFailure(live)->has_value(), !message.empty());
      EXPECT_EQ(Leftovers(), std::set<std::string>{});
      if (failing == "clear") {
        // The marker stayed; the next start only finishes the restore.
        ASSERT_TRUE(markerPresent());
        ASSERT_TRUE(ApplyIfPending(live));
        EXPECT_EQ(Books(live), "new x30");
        EXPECT_EQ(Aside(), "old x20");
      }
      EXPECT_FALSE(markerPresent());
      PutOldBooksBack();
    }
  }
}

TEST_F(RestoreTest, WhenActivationAndRollbackBothFailTheOldBooksComeBackAtTheNextStart) {
  auto backup = MakeBackup();
  ASSERT_TRUE(Queue(live, backup.string(), "zip"));
  Hooks hooks{.before = [](std::string_view step) -> Status {
    // Failing the rollback too leaves no database under its live name, only the set-aside copy.
    return step == "activate" || step == "rollback" ? Fail("injected") : Ok();
  }};
  auto applied = ApplyIfPending(live, hooks);
  ASSERT_FALSE(applied);
  EXPECT_NE(applied.error().message.find(
                "activate restored database: injected (rollback also failed: injected "
                "— your previous database is at " +
                (live / "ledgora.db.pre-restore").string() + ")"),
            std::string::npos)
      << applied.error().message;
  EXPECT_FALSE(fs::exists(dbPath()));
  // The old books are no longer in place here, so the report must not claim that nothing changed.
  EXPECT_FALSE(TakeFailure(live).value()->booksUnchanged);

  // This start runs without hooks and must finish the rollback: it ends with the old books live,
  // not the restored ones.
  ASSERT_TRUE(ApplyIfPending(live));
  EXPECT_EQ(Books(live), "old x20");
}

// Runs an apply in a child process that is killed at the step; answers
// whether it was.
bool KilledAt(const fs::path& live, const std::string& at) {
  // A child is used so that the kill ends only that process and the test can look at the files it
  // left.
  pid_t pid = fork();
  if (pid == 0) {
    (void)ApplyIfPending(live, {.before = [&](std::string_view step) -> Status {
                           // SIGKILL cannot be caught, so no destructor or cleanup code runs and
                           // the files stay as they were at that moment.
                           if (step == at) raise(SIGKILL);
                           return Ok();
                         }});
    // Leaves without the exit handlers and buffered output inherited from the test process.
    _exit(0);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  // False means the apply ended without reaching the step.
  return WIFSIGNALED(status);
}

// The process killed at each step of an apply, and again at the same step
// of the start after, then started once more: the books are the old ones or
// the restored ones, and the old ones are never lost.
TEST_F(StepsTest, KilledAtAnyStepOfAnApplyTheNextStartHasWholeBooks) {
  for (const std::string format : {"zip", "sqlite"}) {
    for (const auto& step : StepsOf(format)) {
      for (bool sourceGone : {false, true}) {
        SCOPED_TRACE(format + ", killed at: " + step +
                     (sourceGone ? ", backup deleted before the restart" : ""));
        // Works on a copy, so the backup can be deleted in one round and still be there for the
        // next.
        auto source = tmp / ("queued." + format);
        fs::copy_file(sources[format], source, fs::copy_options::overwrite_existing);
        Prepare(format, source);
        ASSERT_TRUE(KilledAt(live, step));
        // The start after may take another path and never come to this step, so the result of the
        // second kill is not checked.
        if (sourceGone) fs::remove(source);
        (void)KilledAt(live, step);

        (void)ApplyIfPending(live);
        // The hook runs before its step, so a kill at "record activated" finds the new database in
        // place but not yet noted. It must still count as restored, even with the backup gone.
        // Killed any earlier, the restore needs the backup again, and without it the old books
        // return and a failure is reported.
        bool pastTheSwap = step == "record activated" || step == "pdf" || step == "clear";
        auto books = Books(live);
        EXPECT_EQ(books, sourceGone && !pastTheSwap ? "old x20" : "new x30");
        if (books == "new x30") EXPECT_EQ(Aside(), "old x20");
        EXPECT_FALSE(markerPresent());
        EXPECT_EQ(TakeFailure(live)->has_value(), sourceGone && !pastTheSwap);
        EXPECT_EQ(Leftovers(), std::set<std::string>{});
        // A backup gone before its PDFs came out cannot bring them.
        if (format == "zip" && (!sourceGone || step == "clear")) {
          // Killed at "clear", the first run had already taken the PDFs out, so they are there
          // even without the backup.
          EXPECT_EQ(slurp(live / "pdfs" / "a.pdf"), "%PDF-1.4 a.pdf");
        }
        PutOldBooksBack();
        // Otherwise a PDF from this round would satisfy the check in the next.
        fs::remove_all(live / "pdfs");
      }
    }
  }
}

}  // namespace
}  // namespace ledgora::pendingrestore
