/*
 * Runs a queued restore through ApplyIfPending on a temporary live directory and checks that the
 * books stay whole when it succeeds, is refused, fails partway or is killed. A test builds a
 * backup or crafted zip under tmp, queues it, applies it, then reads the outcome with Books. The
 * fixture starts at "old x20" and usable backups hold "new x30", so that string shows which
 * database is in place. Tests that loop share one live directory, so a round has to end with the
 * old books back.
 */
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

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
    // fs::relative resolves symbolic links, so a link to a file is listed under its target's path:
    // live/pdfs/z.pdf pointing at outside.txt comes out as "outside.txt", and the set merges the
    // two.
    if (!e.is_directory()) out.insert(fs::relative(e.path(), dir).string());
  }
  return out;
}

TEST_F(RestoreTest, ZipRestoreFromAnotherMachineReplacesTheBooksAndKeepsTheOldOnesAside) {
  auto backup = MakeBackup(30, {"INV-0001.pdf", "INV-0002.pdf"});
  fs::create_directories(live / "pdfs");
  // One PDF that the backup also holds and one that it lacks: the first must take the backup's
  // content, the second must survive, since a restore merges into the folder and does not replace
  // it.
  spit(live / "pdfs" / "INV-0001.pdf", "old copy");
  spit(live / "pdfs" / "kept.pdf", "only here");
  // SQLite pairs a database with its sidecars by name, so an old -wal left beside the new database
  // could be taken for its own. They have to move along with the old file, under names that still
  // match it.
  spit(live / "ledgora.db-wal", "");
  spit(live / "ledgora.db-shm", "");
  ASSERT_TRUE(CheckAndQueue(live, backup.string()));

  ASSERT_TRUE(ApplyIfPending(live));

  EXPECT_EQ(Books(live), "new x30");
  EXPECT_EQ(slurp(live / "pdfs" / "INV-0001.pdf"), "%PDF-1.4 INV-0001.pdf");
  EXPECT_EQ(slurp(live / "pdfs" / "INV-0002.pdf"), "%PDF-1.4 INV-0002.pdf");
  EXPECT_EQ(slurp(live / "pdfs" / "kept.pdf"), "only here");
  EXPECT_FALSE(markerPresent());
  EXPECT_FALSE(fs::exists(live / "ledgora.db.restoring"));
  EXPECT_TRUE(fs::exists(live / "ledgora.db.pre-restore-wal"));
  EXPECT_TRUE(fs::exists(live / "ledgora.db.pre-restore-shm"));

  // The set-aside copy is the old books, whole.
  fs::create_directories(tmp / "aside");
  // Books takes a directory, so the set-aside file is copied to a folder of its own under the
  // usual database name.
  fs::copy_file(live / "ledgora.db.pre-restore", tmp / "aside" / "ledgora.db");
  EXPECT_EQ(Books(tmp / "aside"), "old x20");
}

TEST_F(RestoreTest, LegacyCopyRestoresIntoADataDirectoryWithoutADatabase) {
  auto legacy = MakeLegacyCopy();
  // With no current database there is nothing to set aside, so the apply must succeed without
  // leaving a .pre-restore file.
  fs::remove(dbPath());
  ASSERT_TRUE(CheckAndQueue(live, legacy.string()));
  ASSERT_TRUE(ApplyIfPending(live));
  EXPECT_EQ(Books(live), "new x30");
  EXPECT_FALSE(fs::exists(live / "ledgora.db.pre-restore"));
  EXPECT_FALSE(markerPresent());
}

TEST_F(RestoreTest, PdfEntriesAreFlattenedIntoThePdfsFolderAndNothingLandsOutsideIt) {
  auto archive = tmp / "hostile.zip";
  // Joined to live as written, "pdfs/../../x.pdf" would land at tmp/x.pdf. Only the last part of a
  // name under pdfs/ counts, with a backslash also ending a part, so x.pdf and y.pdf arrive in
  // live/pdfs. Names outside pdfs/, the symlink entry and names with no usable last part produce
  // no file.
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
  // Taken after the link is planted and before queueing, so the difference holds just what the
  // restore leaves behind. It covers all of tmp, which is where the "../" names would escape to;
  // /abs.pdf lies beyond it and needs its own check.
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
  // The database is replaced under its existing name and the marker is gone again, so neither
  // shows up as added.
  EXPECT_EQ(added, (std::set<std::string>{"live/ledgora.db.pre-restore", "live/pdfs/x.pdf", "live/pdfs/y.pdf"}));
}

TEST_F(RestoreTest, ARestoreThatCannotApplyLeavesTheLiveBooksAndRemovesTheMarker) {
  auto newBytes = NewDatabaseBytes();
  auto corrupt = newBytes;
  // Overwrites every 7th byte from 4196 up to 24576, at most 2912 bytes. The start of the file
  // stays intact, so it still looks like a SQLite database and has to be caught by validation of
  // its content.
  for (size_t i = 4096 + 100; i < corrupt.size() && i < 4096 * 6; i += 7) corrupt[i] = '\x5a';
  std::string newer;
  {
    auto dir = tmp / "newer";
    testing::MakeBooks(dir, "new", 3);
    auto opened = db::Open(dir);
    // Version 99 stands for a schema this program does not know yet. The database is closed before
    // its bytes are read, so that the change is in the main file and not in the -wal.
    ASSERT_TRUE((*opened)->Read([](db::Conn& c) { return c.ExecScript("UPDATE schema_version SET version = 99"); }));
    (*opened)->Close();
    newer = slurp(dir / "ledgora.db");
  }
  std::string foreign;
  {
    // A valid SQLite database without a schema_version table. Its bytes go into a zip below, and
    // the file itself stays on disk as the source of the "sqlite" case.
    auto opened = db::Db::OpenFile(tmp / "foreign.db");
    ASSERT_TRUE((*opened)->Read([](db::Conn& c) { return c.ExecScript("CREATE TABLE notes (body TEXT)"); }));
    (*opened)->Close();
    foreign = slurp(tmp / "foreign.db");
  }
  auto zipOf = [&](const std::string& name, std::vector<CraftedEntry> entries) {
    auto path = tmp / name;
    WriteCraftedZip(path, entries);
    return path.string();
  };
  auto deleted = MakeBackup();

  // The message is a prefix of the expected error, which leaves room for details that vary. The
  // limit matters only for big.zip, where 4096 bytes is less than the genuine database needs.
  struct Case {
    std::string source, format, message;
    uint64_t limit = kEntryLimit;
  } cases[] = {
      {deleted.string(), "zip", "backup file is no longer at \"" + deleted.string() + "\": No such file"},
      {zipOf("nodb.zip", {{.name = "pdfs/a.pdf", .content = "a"}}), "zip",
       "apply zip restore: backup zip contains no ledgora.db"},
      {zipOf("foreign.zip", {{.name = "ledgora.db", .content = foreign}}), "zip",
       "apply zip restore: backup database failed validation (current database untouched): it has no "
       "schema version"},
      {zipOf("newer.zip", {{.name = "ledgora.db", .content = newer}}), "zip",
       "apply zip restore: backup database failed validation (current database untouched): it was made "
       "by a newer version of Ledgora (schema 99"},
      {zipOf("corrupt.zip", {{.name = "ledgora.db", .content = corrupt}}), "zip",
       "apply zip restore: backup database failed validation (current database untouched): "},
      {zipOf("lying.zip", {{.name = "ledgora.db", .content = newBytes, .declaredSize = 4096}}), "zip",
       "apply zip restore: stage restored db (current database untouched): \"ledgora.db\" holds more "
       "data than its header declares"},
      {zipOf("link.zip", {{.name = "ledgora.db", .content = "/etc/passwd", .symlink = true}}), "zip",
       "apply zip restore: stage restored db (current database untouched): \"ledgora.db\" is a symbolic link"},
      {zipOf("twice.zip", {{.name = "ledgora.db", .content = newBytes}, {.name = "ledgora.db", .content = "x"}}),
       "zip", "apply zip restore: open backup zip: the zip holds the same name more than once"},
      {zipOf("bomb.zip", {{.name = "ledgora.db", .content = newBytes},
                          {.name = "pdfs/a.pdf", .content = std::string(1 << 20, 'a')},
                          {.name = "pdfs/b.pdf", .sharesDataOf = 1},
                          {.name = "pdfs/c.pdf", .sharesDataOf = 1}}),
       "zip", "apply zip restore: open backup zip: the zip's entries contradict their own headers"},
      {zipOf("overlap.zip", {{.name = "ledgora.db", .content = newBytes},
                             {.name = "pdfs/outer.pdf", .containsNext = true},
                             {.name = "pdfs/inner.pdf", .content = std::string(1 << 20, 'a'), .deflate = false}}),
       "zip", "apply zip restore: entries of this zip overlap one another — the backup looks tampered with"},
      {zipOf("big.zip", {{.name = "ledgora.db", .content = newBytes}}), "zip",
       "apply zip restore: stage restored db (current database untouched): \"ledgora.db\" expands to more than",
       4096},
      {(tmp / "foreign.db").string(), "sqlite",
       "apply legacy .sqlite restore: backup file failed validation (current database untouched): it has no "
       "schema version"},
  };
  // Queue accepts a path whose file is gone, so the missing backup is first noticed by the apply.
  fs::remove(deleted);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.source);
    ASSERT_TRUE(Queue(live, c.source, c.format));
    // A refused restore has to drop its marker too, or the same failure would come back at every
    // start. The live directory is not reset between cases, so a leftover from one would show in
    // the next.
    auto applied = ApplyIfPending(live, {.entryLimit = c.limit});
    ASSERT_FALSE(applied);
    EXPECT_EQ(applied.error().message.substr(0, c.message.size()), c.message) << applied.error().message;
    EXPECT_EQ(Books(live), "old x20");
    EXPECT_FALSE(markerPresent());
    EXPECT_FALSE(fs::exists(live / "ledgora.db.restoring"));
    EXPECT_FALSE(fs::exists(live / "ledgora.db.pre-restore"));
  }

  spit(live / kMarkerName, "{ not json");
  auto applied = ApplyIfPending(live);
  ASSERT_FALSE(applied);
  // 69 is the length of the expected text up to "[json"; the parser's own wording after it is not
  // compared. The number has to change together with the text.
  EXPECT_EQ(applied.error().message.substr(0, 69),
            "read pending restore marker: pending restore marker is corrupt: [json");
  EXPECT_FALSE(markerPresent());
  EXPECT_EQ(Books(live), "old x20");
}

// Each step of an apply failing in turn: the books are whole, old or new.
TEST_F(RestoreTest, AFailureAtAnyStepOfAnApplyLeavesWholeBooks) {
  auto backup = MakeBackup(30, {"a.pdf"});
  struct Case {
    std::vector<std::string> failing;
    // An empty message means the apply reports success. Once the new database is active, a failed
    // sidecar move or PDF copy no longer undoes the restore.
    std::string books, message;
  } cases[] = {
      {{"stage"}, "old x20", "apply zip restore: stage restored db (current database untouched): injected"},
      {{"sync"}, "old x20", "apply zip restore: stage restored db (current database untouched): injected"},
      {{"set aside"}, "old x20",
       "apply zip restore: set aside current database (current database untouched): injected"},
      {{"activate"}, "old x20", "apply zip restore: activate restored database (previous database restored): injected"},
      {{"set aside sidecar"}, "new x30", ""},
      {{"pdf"}, "new x30", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.failing.front());
    // Written anew each round so that the "set aside sidecar" step has a file to move.
    spit(live / "ledgora.db-wal", "");
    ASSERT_TRUE(Queue(live, backup.string(), "zip"));
    // The hook runs ahead of each named step, and an error from it counts as that step failing.
    // Failing "activate" comes after the old database has been moved away, so it also exercises
    // the rollback.
    Hooks hooks{.before = [&](std::string_view step) -> Status {
      for (const auto& f : c.failing)
        if (step == f) return Fail("injected");
      return Ok();
    }};
    auto applied = ApplyIfPending(live, hooks);
    EXPECT_EQ(applied ? "" : applied.error().message, c.message);
    EXPECT_EQ(Books(live), c.books);
    EXPECT_FALSE(markerPresent());
    EXPECT_FALSE(fs::exists(live / "ledgora.db.restoring"));
    if (c.books == "new x30") {
      // Put the old books back for the next case.
      fs::rename(live / "ledgora.db.pre-restore", dbPath());
    }
  }
}

TEST_F(RestoreTest, WhenActivationAndRollbackBothFailTheOldBooksComeBackAtTheNextStart) {
  auto backup = MakeBackup();
  ASSERT_TRUE(Queue(live, backup.string(), "zip"));
  // With "rollback" failing as well, the old books exist only as .pre-restore and live has no
  // database, which is why the error must name that path.
  Hooks hooks{.before = [](std::string_view step) -> Status {
    return step == "activate" || step == "rollback" ? Fail("injected") : Ok();
  }};
  auto applied = ApplyIfPending(live, hooks);
  ASSERT_FALSE(applied);
  EXPECT_NE(applied.error().message.find("activate restored database: injected (rollback also failed: injected "
                                         "— your previous database is at " +
                                         (live / "ledgora.db.pre-restore").string() + ")"),
            std::string::npos)
      << applied.error().message;
  EXPECT_FALSE(fs::exists(dbPath()));

  // No hooks this time. The result is the old books and not "new x30": the next start puts the
  // set-aside file back and does not retry the backup.
  ASSERT_TRUE(ApplyIfPending(live));
  EXPECT_EQ(Books(live), "old x20");
}

// The process killed at each step of an apply, then started again.
TEST_F(RestoreTest, KilledAtAnyStepOfAnApplyTheNextStartHasWholeBooks) {
  auto backup = MakeBackup(30, {"a.pdf"});
  for (const char* step : {"stage", "sync", "set aside", "set aside sidecar", "activate", "pdf"}) {
    for (bool sourceGone : {false, true}) {
      SCOPED_TRACE(std::string(step) + (sourceGone ? ", backup deleted before the restart" : ""));
      auto source = tmp / "queued.zip";
      // Each round queues a throwaway copy, since half of them delete it; the original backup
      // stays available for the next round.
      fs::copy_file(backup, source, fs::copy_options::overwrite_existing);
      spit(live / "ledgora.db-wal", "");
      ASSERT_TRUE(Queue(live, source.string(), "zip"));
      // The kill needs a process of its own. SIGKILL cannot be caught, so no destructor or cleanup
      // in the child runs, much as in a power cut or crash.
      pid_t pid = fork();
      ASSERT_GE(pid, 0);
      if (pid == 0) {
        Hooks hooks{.before = [&](std::string_view s) -> Status {
          if (s == step) raise(SIGKILL);
          return Ok();
        }};
        (void)ApplyIfPending(live, hooks);
        // _exit skips the test runner's exit handlers and the fixture's destructors, which belong
        // to the parent.
        _exit(0);
      }
      int status = 0;
      waitpid(pid, &status, 0);
      // Also proves that the step was reached: if its name never came up, the child would exit
      // normally and this would fail.
      ASSERT_TRUE(WIFSIGNALED(status));
      if (sourceGone) fs::remove(source);

      (void)ApplyIfPending(live);
      auto books = Books(live);
      // "pdf" comes after the new database is in place, so the new books stay even without the
      // backup. Killed earlier, for example at "activate", the restart repeats the restore if the
      // backup exists and otherwise returns to "old x20".
      bool pastTheSwap = std::string_view(step) == "pdf";
      EXPECT_EQ(books, sourceGone && !pastTheSwap ? "old x20" : "new x30");
      EXPECT_FALSE(markerPresent());
      // Moves the old database back over the new one. The check after it is an ASSERT because
      // later rounds mean nothing without the old books.
      if (books == "new x30") fs::rename(live / "ledgora.db.pre-restore", dbPath());
      ASSERT_EQ(Books(live), "old x20");
    }
  }
}

}  // namespace
}  // namespace ledgora::pendingrestore
