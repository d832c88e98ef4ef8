/*
 * Checks which backups may become a pending restore and how the marker that records one is
 * written, read and cleared. CheckAndQueue inspects the backup and the free space before it leaves
 * a marker, while Queue accepts zips that CheckAndQueue refuses, which lets a test plant a restore
 * that ApplyIfPending must then turn down. Refusals are compared by message, followed by checks
 * that no marker or stray file remains.
 */
#include "fixture.h"

#include "base/json.h"
#include "dates/dates.h"
#include "files/files.h"
#include "zip_craft.h"

namespace ledgora::pendingrestore {
namespace {

using testing::Books;
using testing::CraftedEntry;
using testing::WriteCraftedZip;

TEST_F(RestoreTest, QueueingRefusesWhatCannotBeRestoredWithTheRightMessage) {
  auto backup = MakeBackup();
  fs::create_directories(tmp / "folder.zip");
  spit(tmp / "notes.zip", "just some text, not an archive");
  spit(tmp / "tiny.sqlite", "0123456789");
  // The explicit length of 16 keeps the zero byte that ends the SQLite signature. The file is 216
  // bytes long, so unlike the 10-byte tiny.sqlite it opens with the right bytes, but it has filler
  // where the rest of the database header belongs.
  spit(tmp / "plain.sqlite", std::string("SQLite format 3\0", 16) + std::string(200, 'x'));
  WriteCraftedZip(tmp / "nodb.zip", {{.name = "pdfs/a.pdf", .content = "%PDF"}});
  WriteCraftedZip(tmp / "baddb.zip",
                  {{.name = "ledgora.db", .content = "PK this is not sqlite at all"}});
  WriteCraftedZip(tmp / "newer.zip", {{.name = "ledgora.db", .content = NewerDatabaseBytes()}});
  WriteCraftedZip(tmp / "foreign.zip", {{.name = "ledgora.db", .content = ForeignDatabaseBytes()}});
  // The first of the two entries holds real books, so the refusal has to come from the repeated
  // name and not from a bad database.
  WriteCraftedZip(tmp / "twice.zip", {{.name = "ledgora.db", .content = slurp(dbPath())},
                                      {.name = "ledgora.db", .content = "other"}});
  {
    // A SQLite file of some other program.
    auto foreign = db::Db::OpenFile(tmp / "foreign.sqlite");
    ASSERT_TRUE(foreign);
    ASSERT_TRUE((*foreign)->Read(
        [](db::Conn& c) { return c.ExecScript("CREATE TABLE notes (body TEXT)"); }));
    (*foreign)->Close();
  }

  // The message is compared as a prefix, so a case can stop where the text starts to vary. The
  // newer.zip case ends at "opens up to ", which keeps it valid when the program's own schema
  // number goes up.
  struct Case {
    std::string path;
    std::string message;
  } cases[] = {
      {"", "no path provided"},
      {(tmp / "backup.tar").string(),
       "unrecognised backup format \"backup.tar\" — expected .zip or .sqlite"},
      {(tmp / "gone.zip").string(),
       "can't access \"" + (tmp / "gone.zip").string() + "\": No such file or directory"},
      {(tmp / "folder.zip").string(), "the chosen path is a folder, not a backup file"},
      {(tmp / "notes.zip").string(),
       "this file is not a zip archive — choose a backup that Ledgora made"},
      {(tmp / "nodb.zip").string(),
       "this zip doesn't look like a Ledgora backup — no ledgora.db inside"},
      {(tmp / "baddb.zip").string(),
       "the ledgora.db inside this zip is not a SQLite database — the backup looks corrupt"},
      {(tmp / "newer.zip").string(),
       "the ledgora.db inside this zip can't be restored: it was made by a newer version of "
       "Ledgora (schema 99, "
       "this version opens up to "},
      {(tmp / "foreign.zip").string(),
       "the ledgora.db inside this zip can't be restored: it has no schema version — not a Ledgora "
       "database"},
      {(tmp / "twice.zip").string(),
       "can't open \"" + (tmp / "twice.zip").string() +
           "\": the zip holds the same name more than once — the backup looks tampered with"},
      {(tmp / "tiny.sqlite").string(),
       "this file doesn't look like a Ledgora database backup: file is too small to be a SQLite "
       "database"},
      {(tmp / "plain.sqlite").string(), "this file doesn't look like a Ledgora database backup: "},
      {(tmp / "foreign.sqlite").string(),
       "this file doesn't look like a Ledgora database backup: it has no schema version — not a "
       "Ledgora database"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    auto queued = CheckAndQueue(live, c.path);
    ASSERT_FALSE(queued);
    EXPECT_EQ(queued.error().message.substr(0, c.message.size()), c.message)
        << queued.error().message;
    // A marker left here would make the next start try to apply a backup that was just refused.
    EXPECT_FALSE(markerPresent());
    EXPECT_EQ(Leftovers(), std::set<std::string>{});
  }
}

// Weighed against a small disk through the free-space seam rather than by
// filling a real one.
TEST_F(RestoreTest, ABackupThatWouldNotFitIsRefusedWhenQueuedAndAgainAtTheNextStart) {
  auto books = NewDatabaseBytes();
  // 40 MB of zeros deflate to some 40 KB.
  auto inflating = tmp / "inflating.zip";
  WriteCraftedZip(inflating, {{.name = "ledgora.db", .content = books},
                              {.name = "pdfs/big.pdf", .content = std::string(40 << 20, '\0')}});
  auto many = tmp / "many.zip";
  std::vector<CraftedEntry> entries{{.name = "ledgora.db", .content = books}};
  for (int i = 0; i < 50; ++i)
    entries.push_back({.name = fmt::format("pdfs/{}.pdf", i), .content = "%PDF"});
  WriteCraftedZip(many, entries);

  // Builds a free-space probe that gives the same answer whatever path it is asked about. The file
  // count is optional; with std::nullopt there is no count to compare the entries with.
  auto disk = [](uint64_t bytes, std::optional<uint64_t> files) {
    return [=](const fs::path&) -> Result<files::FreeSpace> {
      return files::FreeSpace{bytes, files};
    };
  };
  // In the first case both figures include kSpareBytes, so they differ by the 20 MiB that is
  // lacking: a 40 MiB PDF against 20 MiB of room, about 21 MB in decimal units, as 109 less 88
  // shows. The other two cases offer 1 TiB, so bytes cannot stop them. There, 50 PDFs plus the
  // database make 51 entries, over a cap of 40 or a room for 30 files.
  struct Case {
    fs::path zip;
    Limits limits;
    std::string message;
  } cases[] = {
      {inflating,
       {.freeSpace = disk(kSpareBytes + (20 << 20), 1000)},
       "restoring this backup needs 109 MB of free space but the disk holding your books has only "
       "88 MB — free "
       "some space and try again"},
      {many,
       {.entryCount = 40, .freeSpace = disk(1ull << 40, std::nullopt)},
       "this zip holds 51 entries, more than any Ledgora backup (40 at most) — the backup looks "
       "tampered with"},
      {many,
       {.freeSpace = disk(1ull << 40, 30)},
       "restoring this backup writes 51 files but the disk holding your books has room for only 30 "
       "more — free "
       "some space and try again"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.message);
    auto queued = CheckAndQueue(live, c.zip.string(), c.limits);
    ASSERT_FALSE(queued);
    EXPECT_EQ(queued.error().message, c.message);
    EXPECT_FALSE(markerPresent());

    // Queued before the disk filled up.
    ASSERT_TRUE(Queue(live, c.zip.string(), "zip"));
    // Applying weighs the backup again under the same limits, because room can vanish between
    // queuing and the next start. The refusal removes the marker, so the failing restore is not
    // retried at later starts, and keeps the reason for TakeFailure.
    auto applied = ApplyIfPending(live, {.limits = c.limits});
    ASSERT_FALSE(applied);
    EXPECT_EQ(applied.error().message,
              "apply zip restore: stage restored db (current database untouched): " + c.message);
    EXPECT_EQ(Books(live), "old x20");
    EXPECT_FALSE(fs::exists(live / "pdfs"));
    EXPECT_FALSE(markerPresent());
    EXPECT_TRUE(TakeFailure(live)->has_value());
    EXPECT_EQ(Leftovers(), std::set<std::string>{});
  }
  // The machine's own disk has room for both.
  EXPECT_TRUE(CheckAndQueue(live, inflating.string()));
  // The default limits accept 51 entries, so the refusals above came from the limits passed in and
  // not from the zips themselves.
  EXPECT_TRUE(CheckAndQueue(live, many.string()));
}

TEST_F(RestoreTest, AcceptedBackupsAreQueuedInAnOwnerOnlyMarker) {
  auto backup = MakeBackup();
  // The extension is matched without regard to case, while the marker stores the format in lower
  // case.
  auto upper = backup.parent_path() / "UPPER.ZIP";
  fs::rename(backup, upper);
  ASSERT_TRUE(CheckAndQueue(live, upper.string()));

  auto text = slurp(live / kMarkerName);
  auto j = json::Json::parse(text);
  // The marker is indented JSON with no newline after the closing brace. The 17 characters
  // compared next are the opening brace, a newline, two spaces and the quoted first key with its
  // colon.
  EXPECT_EQ(text.back(), '}');
  EXPECT_EQ(text.substr(0, 17), "{\n  \"sourcePath\":");
  EXPECT_EQ(j["sourcePath"], upper.string());
  EXPECT_EQ(j["format"], "zip");
  EXPECT_TRUE(dates::ParseTimestamp(j["queuedAt"].get<std::string>()));
  struct stat st {};
  ASSERT_EQ(stat((live / kMarkerName).c_str(), &st), 0);
  // The mask drops the file type bits and leaves the permissions: read and write for the owner,
  // nothing for group or others.
  EXPECT_EQ(st.st_mode & 0777, 0600u);

  // Queuing again replaces the marker: one restore is pending at a time.
  auto legacy = MakeLegacyCopy();
  ASSERT_TRUE(CheckAndQueue(live, legacy.string()));
  auto marker = Read(live);
  // Read answers in two layers: the outer result fails on a bad marker, and the inner optional is
  // empty when there is none, as after Clear below.
  ASSERT_TRUE(marker && marker->has_value());
  EXPECT_EQ((*marker)->format, "sqlite");
  EXPECT_EQ((*marker)->sourcePath, legacy.string());

  ASSERT_TRUE(Clear(live));
  ASSERT_TRUE(Clear(live));  // already gone is fine
  EXPECT_FALSE(Read(live)->has_value());
}

TEST_F(RestoreTest, MarkerReadingAndQueuingRefuseBadInput) {
  // Queue checks the format and an empty path itself, so a caller that skips CheckAndQueue still
  // gets these refusals.
  EXPECT_EQ(Queue(live, "/x.zip", "tar").error().message, "unsupported restore format \"tar\"");
  EXPECT_EQ(Queue(live, "", "zip").error().message, "no file selected to restore from");

  spit(live / kMarkerName, "{\"sourcePath\": ");
  EXPECT_EQ(Read(live).error().message.substr(0, 35), "pending restore marker is corrupt: ");
  // An unsupported format is reported like an absent field, so "rar" gives the same message as the
  // marker without a sourcePath.
  spit(live / kMarkerName, R"({"sourcePath": "/x.zip", "format": "rar"})");
  EXPECT_EQ(Read(live).error().message, "pending restore marker is missing required fields");
  spit(live / kMarkerName, R"({"format": "zip"})");
  EXPECT_EQ(Read(live).error().message, "pending restore marker is missing required fields");
}

}  // namespace
}  // namespace ledgora::pendingrestore
