/*
 * Checks how a backup path is accepted or refused as a pending restore, and how that choice is
 * read back later. CheckAndQueue inspects the chosen file; an accepted one ends up as a JSON
 * marker in the live folder, which Read parses and Clear removes. A refused one must give its own
 * message and leave no marker. The last test goes straight to Queue and to hand-written markers,
 * so the marker's own checks are covered without a real backup.
 */
#include "fixture.h"

#include "base/json.h"
#include "dates/dates.h"
#include "zip_craft.h"

namespace ledgora::pendingrestore {
namespace {

using testing::CraftedEntry;
using testing::WriteCraftedZip;

TEST_F(RestoreTest, QueueingRefusesWhatCannotBeRestoredWithTheRightMessage) {
  auto backup = MakeBackup();
  fs::create_directories(tmp / "folder.zip");
  spit(tmp / "notes.zip", "just some text, not an archive");
  spit(tmp / "tiny.sqlite", "0123456789");
  // The explicit length keeps the NUL that ends the 16-byte SQLite signature; converting from a
  // plain C string would stop before it. The file is then 216 bytes: right signature, filler
  // behind it.
  spit(tmp / "plain.sqlite", std::string("SQLite format 3\0", 16) + std::string(200, 'x'));
  WriteCraftedZip(tmp / "nodb.zip", {{.name = "pdfs/a.pdf", .content = "%PDF"}});
  WriteCraftedZip(tmp / "baddb.zip", {{.name = "ledgora.db", .content = "PK this is not sqlite at all"}});
  // The first entry is a real database, so the repeated name is the only ground for refusal.
  WriteCraftedZip(tmp / "twice.zip", {{.name = "ledgora.db", .content = slurp(dbPath())},
                                      {.name = "ledgora.db", .content = "other"}});
  {
    // A SQLite file of some other program.
    auto foreign = db::Db::OpenFile(tmp / "foreign.sqlite");
    ASSERT_TRUE(foreign);
    // SQLite can leave a new database file empty until something is written, which would test the
    // "too small" case instead of the missing schema version.
    ASSERT_TRUE((*foreign)->Read([](db::Conn& c) { return c.ExecScript("CREATE TABLE notes (body TEXT)"); }));
    (*foreign)->Close();
  }

  struct Case {
    std::string path;
    std::string message;
  } cases[] = {
      {"", "no path provided"},
      {(tmp / "backup.tar").string(), "unrecognised backup format \"backup.tar\" — expected .zip or .sqlite"},
      {(tmp / "gone.zip").string(),
       "can't access \"" + (tmp / "gone.zip").string() + "\": No such file or directory"},
      {(tmp / "folder.zip").string(), "the chosen path is a folder, not a backup file"},
      {(tmp / "notes.zip").string(), "this file is not a zip archive — choose a backup that Ledgora made"},
      {(tmp / "nodb.zip").string(), "this zip doesn't look like a Ledgora backup — no ledgora.db inside"},
      {(tmp / "baddb.zip").string(),
       "the ledgora.db inside this zip is not a SQLite database — the backup looks corrupt"},
      {(tmp / "twice.zip").string(), "can't open \"" + (tmp / "twice.zip").string() + "\": the zip holds the same name more than once — the backup looks tampered with"},
      {(tmp / "tiny.sqlite").string(),
       "this file doesn't look like a Ledgora database backup: file is too small to be a SQLite database"},
      {(tmp / "plain.sqlite").string(), "this file doesn't look like a Ledgora database backup: "},
      {(tmp / "foreign.sqlite").string(),
       "this file doesn't look like a Ledgora database backup: it has no schema version — not a Ledgora database"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    auto queued = CheckAndQueue(live, c.path);
    ASSERT_FALSE(queued);
    // Only as many characters as the table gives are compared, because the plain.sqlite message
    // goes on after its colon with detail that is not pinned here.
    EXPECT_EQ(queued.error().message.substr(0, c.message.size()), c.message);
    EXPECT_FALSE(markerPresent());
  }
}

TEST_F(RestoreTest, AcceptedBackupsAreQueuedInAnOwnerOnlyMarker) {
  auto backup = MakeBackup();
  // The extension must match in any letter case, while the marker still records the format as
  // lower-case "zip".
  auto upper = backup.parent_path() / "UPPER.ZIP";
  fs::rename(backup, upper);
  ASSERT_TRUE(CheckAndQueue(live, upper.string()));

  auto text = slurp(live / kMarkerName);
  auto j = json::Json::parse(text);
  EXPECT_EQ(text.back(), '}');
  // The raw text is pinned as well as the parsed values: indented by two spaces, sourcePath first,
  // and no newline after the closing brace.
  EXPECT_EQ(text.substr(0, 17), "{\n  \"sourcePath\":");
  EXPECT_EQ(j["sourcePath"], upper.string());
  EXPECT_EQ(j["format"], "zip");
  EXPECT_TRUE(dates::ParseTimestamp(j["queuedAt"].get<std::string>()));
  struct stat st {};
  ASSERT_EQ(stat((live / kMarkerName).c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);

  // Queuing again replaces the marker: one restore is pending at a time.
  auto legacy = MakeLegacyCopy();
  ASSERT_TRUE(CheckAndQueue(live, legacy.string()));
  auto marker = Read(live);
  // Read answers in two layers: the outer one fails for a bad marker, the inner one is empty when
  // there is none.
  ASSERT_TRUE(marker && marker->has_value());
  EXPECT_EQ((*marker)->format, "sqlite");
  EXPECT_EQ((*marker)->sourcePath, legacy.string());

  ASSERT_TRUE(Clear(live));
  ASSERT_TRUE(Clear(live));  // already gone is fine
  EXPECT_FALSE(Read(live)->has_value());
}

TEST_F(RestoreTest, MarkerReadingAndQueuingRefuseBadInput) {
  EXPECT_EQ(Queue(live, "/x.zip", "tar").error().message, "unsupported restore format \"tar\"");
  EXPECT_EQ(Queue(live, "", "zip").error().message, "no file selected to restore from");

  spit(live / kMarkerName, "{\"sourcePath\": ");
  EXPECT_EQ(Read(live).error().message.substr(0, 35), "pending restore marker is corrupt: ");
  // An unknown format gets the same message as a missing field, although the field is there.
  spit(live / kMarkerName, R"({"sourcePath": "/x.zip", "format": "rar"})");
  EXPECT_EQ(Read(live).error().message, "pending restore marker is missing required fields");
  spit(live / kMarkerName, R"({"format": "zip"})");
  EXPECT_EQ(Read(live).error().message, "pending restore marker is missing required fields");
}

}  // namespace
}  // namespace ledgora::pendingrestore
