/*
 * Checks how the SMTP settings are read, validated and saved, and that the password goes to the
 * system keychain alone. Tests that save build their request with input(), pass it to SaveConfig
 * and then look at the outcome from several sides: GetConfig, the settings store, the activity
 * rows and the keychain itself. A save checks its values first, then writes the settings, then
 * handles the password, so a keychain failure leaves the new settings in place. The last test
 * decodes JSON records and needs no fixture.
 */
#include <string>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "email_fixture.h"
#include "platform/keyring_control.h"

namespace ledgora::email::testing {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Blanks surround the host, user name and sender fields so that a save without trimming would
// show. The encryption has none, because SaveConfig compares it exactly and refuses " tls".
SaveConfigInput input(std::string password = "", bool clear = false) {
  SaveConfigInput in;
  in.host = "  smtp.example.test ";
  in.port = 2525;
  in.username = " mailer ";
  in.password = std::move(password);
  in.encryption = "tls";
  in.fromName = " Acme Studio ";
  in.fromEmail = " billing@acme.test ";
  in.clearPassword = clear;
  return in;
}

using ConfigTest = EmailTest;

TEST_F(ConfigTest, AFreshInstallationReportsTheDefaults) {
  auto c = svc.GetConfig();
  ASSERT_TRUE(c) << c.error().message;
  json::Json j = *c;
  EXPECT_EQ(j, json::Json::parse(R"({"host": "", "port": 587, "username": "",
      "encryption": "starttls", "fromName": "", "fromEmail": "", "hasPassword": false})"));
}

TEST_F(ConfigTest, AStoredPortThatIsNotAPositiveWholeNumberReadsAs587) {
  struct Case {
    std::string stored;
    int64_t port;
  } cases[] = {{"", 587},
               {"abc", 587},
               {"0", 587},
               {"-25", 587},
               {"2525", 2525},
               {" 25", 587},
               {"99999999999999999999", 587},
               {"70000", 70000}};
  // The stored text must be a positive whole number from its first character on: " 25" falls back
  // to 587 because of the blank, and the long row of nines because it doesn't fit an int64_t.
  // 70000 comes back as stored, since the upper limit of 65535 applies when saving, not when
  // reading.
  for (const auto& c : cases) {
    set("EMAIL_SMTP_PORT", c.stored);
    EXPECT_EQ(svc.GetConfig()->port, c.port) << c.stored;
  }
}

TEST_F(ConfigTest, SaveConfigStoresTrimmedTextsAndTheEncryption) {
  ASSERT_TRUE(svc.SaveConfig(input()));
  auto c = svc.GetConfig();
  ASSERT_TRUE(c);
  EXPECT_EQ(c->host, "smtp.example.test");
  EXPECT_EQ(c->port, 2525);
  EXPECT_EQ(c->username, "mailer");
  EXPECT_EQ(c->encryption, "tls");
  EXPECT_EQ(c->fromName, "Acme Studio");
  EXPECT_EQ(c->fromEmail, "billing@acme.test");
  EXPECT_FALSE(c->hasPassword);
  // Six settings differ from their defaults, the port and user name among them. The summary names
  // four and counts the rest, which gives "2 more".
  EXPECT_THAT(summaries(),
              ElementsAre("Settings updated: From address, From name, SMTP encryption, "
                          "SMTP host and 2 more"));

  auto empty = input();
  empty.encryption = "";
  ASSERT_TRUE(svc.SaveConfig(empty));
  // Read straight from the settings, because GetConfig could have filled in the default by itself
  // and hidden an empty stored value.
  EXPECT_EQ(*settingsSvc.Get("EMAIL_SMTP_ENCRYPTION"), "starttls");
}

TEST_F(ConfigTest, SaveConfigRefusesABadPortOrEncryptionAndWritesNothing) {
  struct Case {
    int64_t port;
    std::string encryption, message;
  } cases[] = {
      {0, "tls", "port must be between 1 and 65535"},
      {70000, "tls", "port must be between 1 and 65535"},
      {-587, "none", "port must be between 1 and 65535"},
      {587, "SSL", "invalid encryption mode \"SSL\""},
      {587, " tls", "invalid encryption mode \" tls\""},
      {587, "STARTTLS", "invalid encryption mode \"STARTTLS\""},
      {0, "SSL", "invalid encryption mode \"SSL\""},
  };
  // The last case is wrong in both fields and expects the encryption message, which fixes the
  // order in which the two checks report.
  for (const auto& c : cases) {
    auto in = input("would-be-secret");
    in.port = c.port;
    in.encryption = c.encryption;
    auto saved = svc.SaveConfig(in);
    ASSERT_FALSE(saved) << c.port << " " << c.encryption;
    EXPECT_EQ(saved.error().message, c.message);
  }
  // One look after the loop covers all the refusals: a single write by one of them would leave a
  // host, an activity row or a keychain entry behind.
  EXPECT_EQ(*settingsSvc.Get("EMAIL_SMTP_HOST"), "");
  EXPECT_THAT(activities(), IsEmpty());
  EXPECT_EQ(keychainHolds(), "");
}

TEST_F(ConfigTest, ThePasswordIsSavedUpdatedAndClearedInTheKeychainAndNowhereElse) {
  const std::string first = "  first pässword ✓ ";  // blanks are part of it
  const std::string second = "second-p@ss";

  ASSERT_TRUE(svc.SaveConfig(input(first)));
  EXPECT_EQ(keychainHolds(), first);
  EXPECT_TRUE(svc.GetConfig()->hasPassword);
  EXPECT_EQ(*svc.readPassword(), first);

  // An empty password field leaves the stored one alone.
  auto keep = input();
  // A new host gives this save something to write, so the password surviving isn't down to a save
  // that did nothing.
  keep.host = "other.example.test";
  ASSERT_TRUE(svc.SaveConfig(keep));
  EXPECT_EQ(keychainHolds(), first);

  ASSERT_TRUE(svc.SaveConfig(input(second)));
  EXPECT_EQ(keychainHolds(), second);
  EXPECT_EQ(*svc.readPassword(), second);

  // Clearing ignores whatever is in the password field.
  ASSERT_TRUE(svc.SaveConfig(input("typed-but-cleared", true)));
  EXPECT_EQ(keychainHolds(), "");
  EXPECT_FALSE(svc.GetConfig()->hasPassword);
  EXPECT_EQ(*svc.readPassword(), "");

  // Rows come newest first, so the clearing leads. The save with the empty password field adds no
  // row here: four saves give three password rows.
  std::vector<std::string> passwordRows;
  for (const auto& e : activities()) {
    if (e.summary.starts_with("SMTP password")) {
      passwordRows.push_back(e.summary);
      EXPECT_EQ(e.entityType, "settings");
      EXPECT_EQ(e.action, "update");
      EXPECT_FALSE(e.entityId);
      EXPECT_FALSE(e.before);
      EXPECT_FALSE(e.after);
    }
  }
  EXPECT_THAT(passwordRows, ElementsAre("SMTP password cleared from the system keychain",
                                        "SMTP password updated in the system keychain",
                                        "SMTP password updated in the system keychain"));

  auto config = svc.GetConfig();
  json::Json shown = *config;
  // The first password is also searched for without its outer blanks, so a trimmed copy would be
  // found too.
  for (const auto& secret :
       {first, std::string("first pässword"), second, std::string("typed-but-cleared")}) {
    EXPECT_THAT(placesHolding(secret), IsEmpty()) << secret;
    EXPECT_EQ(shown.dump().find(secret), std::string::npos);
  }
  // The search would have found it: the data directory does hold the host.
  EXPECT_THAT(placesHolding("smtp.example.test"), ::testing::Not(IsEmpty()));
}

TEST_F(ConfigTest, ClearingAPasswordThatWasNeverStoredSucceedsAndIsLogged) {
  // Nothing is in the keychain at this point, and removing a missing entry counts as success.
  ASSERT_TRUE(svc.SaveConfig(input("", true)));
  EXPECT_EQ(summaries().front(), "SMTP password cleared from the system keychain");
}

TEST_F(ConfigTest, APasswordTooLongForTheKeychainFailsAfterTheSettingsAreSaved) {
  // One byte over the limit of 2560, the smallest length that is refused.
  auto saved = svc.SaveConfig(input(std::string(2561, 'p')));
  ASSERT_FALSE(saved);
  EXPECT_EQ(saved.error().message,
            "save password to keychain: the secret is 2561 bytes long; the system keychain takes "
            "at most 2560");
  // The call returned an error, yet the host is stored: the settings are written before the
  // keychain is tried and aren't rolled back.
  EXPECT_EQ(svc.GetConfig()->host, "smtp.example.test");
  EXPECT_EQ(keychainHolds(), "");
  for (const auto& s : summaries()) EXPECT_FALSE(s.starts_with("SMTP password")) << s;
}

TEST_F(ConfigTest, ALockedKeychainShowsNoPasswordAndEveryPasswordStepFailsClearly) {
  ASSERT_TRUE(svc.SaveConfig(input("kept-safe")));
  ledgora::testing::LockDefaultKeyring();

  // Results are collected while the keyring is locked and checked after it is unlocked. A failing
  // ASSERT leaves the test at once, and placed here it would leave the keyring locked for the
  // tests that follow.
  auto config = svc.GetConfig();
  auto read = svc.readPassword();
  auto cleared = svc.SaveConfig(input("", true));
  auto changed = input("new-one");
  changed.host = "changed.example.test";
  auto saved = svc.SaveConfig(changed);
  ledgora::testing::UnlockDefaultKeyring();

  ASSERT_TRUE(config);
  // A locked keyring isn't an error for GetConfig; the settings still load and the password merely
  // counts as absent.
  EXPECT_FALSE(config->hasPassword);
  const std::string locked =
      "the system keyring is locked — unlock it (for example by logging in again) and try again";
  ASSERT_FALSE(read);
  EXPECT_EQ(read.error().message,
            "couldn't read the SMTP password from the system keychain: " + locked);
  ASSERT_FALSE(cleared);
  EXPECT_EQ(cleared.error().message, "clear password from keychain: " + locked);
  ASSERT_FALSE(saved);
  EXPECT_THAT(saved.error().message, ::testing::StartsWith("save password to keychain: "));
  // The settings went in before the password step failed.
  EXPECT_EQ(svc.GetConfig()->host, "changed.example.test");
  // Neither the failed clearing nor the failed change touched the old entry.
  EXPECT_EQ(keychainHolds(), "kept-safe");
}

TEST_F(ConfigTest, APasswordChangeThatCannotBeRecordedIsLoggedAndTheSaveStillSucceeds) {
  // The trigger aborts just those inserts whose summary starts with "SMTP password", so the row
  // for the changed settings still goes in and the failure hits the password record alone.
  database->Read([](db::Conn& c) {
    auto done = c.Exec(
        "CREATE TRIGGER refuse_password_rows BEFORE INSERT ON activity_log "
        "WHEN NEW.summary LIKE 'SMTP password%' BEGIN SELECT RAISE(ABORT, 'disk is full'); END");
    ASSERT_TRUE(done) << done.error().message;
  });
  auto saved = svc.SaveConfig(input("still-saved"));
  ASSERT_TRUE(saved) << saved.error().message;
  EXPECT_EQ(keychainHolds(), "still-saved");
  auto log = logText();
  EXPECT_THAT(
      log, ::testing::HasSubstr("level=ERROR msg=\"record SMTP password change in activity log\""));
  EXPECT_THAT(log, ::testing::HasSubstr("disk is full"));
  // The error is logged with its cause but without the password that was being saved.
  EXPECT_EQ(log.find("still-saved"), std::string::npos);
}

TEST(ConfigRecords, DecodeLenientlyAndNameAFieldOfTheWrongType) {
  // The unknown "extra" is ignored and the absent encryption decodes to an empty text, so a caller
  // may send fewer or more fields than the record has.
  auto in = json::Decode<SaveConfigInput>(json::Json::parse(
      R"({"host": "h", "port": 465, "password": "p", "clearPassword": true, "extra": 1})"));
  ASSERT_TRUE(in) << in.error().message;
  EXPECT_EQ(in->host, "h");
  EXPECT_EQ(in->port, 465);
  EXPECT_EQ(in->password, "p");
  EXPECT_TRUE(in->clearPassword);
  EXPECT_EQ(in->encryption, "");

  // A number in quotes isn't converted. The error has to contain the field's name so that the
  // caller can tell which value to correct.
  auto wrong = json::Decode<SaveConfigInput>(json::Json::parse(R"({"port": "587"})"));
  ASSERT_FALSE(wrong);
  EXPECT_THAT(wrong.error().message, ::testing::HasSubstr("port"));

  // A null cc reads as an empty text, just like an absent one would in a lenient decode, while the
  // nested filter is decoded field by field.
  auto statement = json::Decode<SendStatementInput>(json::Json::parse(
      R"({"filter": {"customerId": 4, "fromDate": "2024-01-01", "toDate": "2024-03-31"},
          "to": "a@b.test", "cc": null})"));
  ASSERT_TRUE(statement) << statement.error().message;
  EXPECT_EQ(statement->filter.customerId, 4);
  EXPECT_EQ(statement->filter.toDate, "2024-03-31");
  EXPECT_EQ(statement->to, "a@b.test");
  EXPECT_EQ(statement->cc, "");
}

}  // namespace
}  // namespace ledgora::email::testing
