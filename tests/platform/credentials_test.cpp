/*
 * Runs the system credential store against a live keyring and judges it twice: by what the store
 * returns, and by what secret-tool, a separate client, finds under the same attributes. The
 * fixture takes the store before a test and afterwards deletes the service and account pairs the
 * tests write, so results do not depend on test order. One test locks the keyring midway and must
 * unlock it before anything else runs. The last test stands outside the fixture and works in a
 * child process whose session bus address leads nowhere.
 */
#include "platform/credentials.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include <gtest/gtest.h>

#include "platform/keyring_control.h"
#include "support/process.h"

namespace ledgora::platform {
namespace {

using testing::LockDefaultKeyring;
using testing::RunProcess;
using testing::UnlockDefaultKeyring;

// Reads what the Secret Service holds with another client, so a round trip
// through our own code cannot hide a wrong attribute or a mangled secret.
std::string lookupWithSecretTool(const std::string& service, const std::string& account) {
  // secret-tool prints nothing for an item it cannot find, so an empty string stands for absent.
  auto r = RunProcess({"/usr/bin/secret-tool", "lookup", "service", service, "account", account});
  return r.out;
}

// Counts items by the "[/" that opens the object path printed for each match. Both output streams
// are scanned, so it does not matter which one carries the path.
int countItems(const std::string& service, const std::string& account) {
  auto r = RunProcess(
      {"/usr/bin/secret-tool", "search", "--all", "service", service, "account", account});
  int n = 0;
  // Stepping one past the hit keeps find from returning the same match forever.
  for (size_t pos = 0; (pos = r.err.find("[/", pos)) != std::string::npos; ++pos) ++n;
  for (size_t pos = 0; (pos = r.out.find("[/", pos)) != std::string::npos; ++pos) ++n;
  return n;
}

class CredentialStoreTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A fatal failure here keeps the test body from running, so nothing is stored in a keyring
    // that was not set up for it.
    ASSERT_TRUE(std::getenv("LEDGORA_TEST_KEYRING"))
        << "run through with_keyring.sh; these tests write to the keyring";
    store = SystemCredentialStore();
  }
  // Tests may share one keyring when the program is run by hand.
  void TearDown() override {
    // Any pair a test stores must be listed here, or it outlives the test. Results are dropped
    // because deleting an absent pair is normal.
    for (auto [service, account] :
         {std::pair{"Ledgora", "smtp"}, {"Ledgora", "other"}, {"Other", "smtp"}})
      (void)store->Delete(service, account);
  }
  std::shared_ptr<CredentialStore> store;
};

TEST_F(CredentialStoreTest, NothingStoredIsNotFoundRatherThanAFailure) {
  // Two layers are checked: the outer result says whether the keyring could be asked, the inner
  // optional whether it held a secret.
  auto got = store->Get("Ledgora", "smtp");
  ASSERT_TRUE(got) << got.error().message;
  EXPECT_FALSE(got->has_value());

  auto removed = store->Delete("Ledgora", "smtp");
  ASSERT_TRUE(removed) << removed.error().message;
  EXPECT_FALSE(*removed);
}

TEST_F(CredentialStoreTest, StoredSecretIsKeptByteForByteUnderServiceAndAccount) {
  // Outer spaces, quotes, a backslash and multi-byte characters would show up trimming, escaping
  // or a character set conversion.
  const std::string secret = "  pä$$ wörd \"q\" \\ ✓  ";
  ASSERT_TRUE(store->Set("Ledgora", "smtp", secret));

  auto got = store->Get("Ledgora", "smtp");
  ASSERT_TRUE(got) << got.error().message;
  ASSERT_TRUE(got->has_value());
  EXPECT_EQ(**got, secret);
  EXPECT_EQ(lookupWithSecretTool("Ledgora", "smtp"), secret);
  EXPECT_EQ(lookupWithSecretTool("Ledgora", "imap"), "");
}

TEST_F(CredentialStoreTest, SettingAgainReplacesTheOneCredential) {
  ASSERT_TRUE(store->Set("Ledgora", "smtp", "first"));
  ASSERT_TRUE(store->Set("Ledgora", "smtp", "second"));
  // Reading back "second" would not rule out a stale item beside it, so the items are counted too.
  EXPECT_EQ(countItems("Ledgora", "smtp"), 1);
  EXPECT_EQ(**store->Get("Ledgora", "smtp"), "second");
}

TEST_F(CredentialStoreTest, AccountsAndServicesAreSeparateCredentials) {
  ASSERT_TRUE(store->Set("Ledgora", "smtp", "mail"));
  ASSERT_TRUE(store->Set("Ledgora", "other", "else"));
  ASSERT_TRUE(store->Set("Other", "smtp", "foreign"));

  // Each remaining pair shares one attribute with the deleted one, so a match on service or
  // account alone would remove a neighbour.
  auto removed = store->Delete("Ledgora", "smtp");
  ASSERT_TRUE(removed);
  EXPECT_TRUE(*removed);
  EXPECT_FALSE(store->Get("Ledgora", "smtp")->has_value());
  EXPECT_EQ(**store->Get("Ledgora", "other"), "else");
  EXPECT_EQ(**store->Get("Other", "smtp"), "foreign");
}

TEST_F(CredentialStoreTest, FindsACredentialStoredByAnotherClientWithTheSameAttributes) {
  auto r = RunProcess({"/bin/sh", "-c",
                       "printf '%s' from-elsewhere | secret-tool store --label=x "
                       "service Ledgora account smtp"});
  ASSERT_EQ(r.exitStatus, 0) << r.err;
  EXPECT_EQ(**store->Get("Ledgora", "smtp"), "from-elsewhere");

  // Replacing it leaves one credential, not ours beside the other client's.
  ASSERT_TRUE(store->Set("Ledgora", "smtp", "ours"));
  EXPECT_EQ(countItems("Ledgora", "smtp"), 1);
  EXPECT_EQ(**store->Get("Ledgora", "smtp"), "ours");
  EXPECT_EQ(lookupWithSecretTool("Ledgora", "smtp"), "ours");
}

TEST_F(CredentialStoreTest, SecretsLongerThanTheWindowsLimitAreRefused) {
  std::string atLimit(kMaxSecretBytes, 'k');
  ASSERT_TRUE(store->Set("Ledgora", "smtp", atLimit));
  EXPECT_EQ(**store->Get("Ledgora", "smtp"), atLimit);

  // One byte over, 2561 against 2560, must be refused before the stored secret is touched.
  auto refused = store->Set("Ledgora", "smtp", atLimit + "k");
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().message,
            "the secret is 2561 bytes long; the system keychain takes at most 2560");
  EXPECT_EQ(**store->Get("Ledgora", "smtp"), atLimit);
}

TEST_F(CredentialStoreTest, ALockedKeyringIsAFailureNotAMissingSecret) {
  ASSERT_TRUE(store->Set("Ledgora", "smtp", "hidden"));
  LockDefaultKeyring();

  // Results are collected now and checked after unlocking: a failed ASSERT returns at once and
  // would leave the keyring locked for TearDown and later tests.
  auto got = store->Get("Ledgora", "smtp");
  auto removed = store->Delete("Ledgora", "smtp");
  auto absent = store->Get("Ledgora", "never-stored");
  UnlockDefaultKeyring();

  const std::string locked =
      "the system keyring is locked — unlock it (for example by logging in again) and try again";
  ASSERT_FALSE(got);
  EXPECT_EQ(got.error().message, locked);
  ASSERT_FALSE(removed);
  EXPECT_EQ(removed.error().message, locked);
  ASSERT_FALSE(absent);
  EXPECT_EQ(absent.error().message, locked);
  // Nothing was lost while it was locked.
  auto after = store->Get("Ledgora", "smtp");
  ASSERT_TRUE(after) << after.error().message;
  EXPECT_EQ(after->value_or("<none>"), "hidden");
}

TEST(CredentialStoreDeathTest, NoSecretServiceIsAFailureRatherThanNotFound) {
  // The threadsafe style starts the program anew for the child, so no bus connection opened by an
  // earlier test is reused. Exit code 1 means a secret was found, 2 not found and 3 an error, the
  // one that passes.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/bus", 1);
        auto got = SystemCredentialStore()->Get("Ledgora", "smtp");
        if (got) _exit(got->has_value() ? 1 : 2);
        fprintf(stderr, "error: %s\n", got.error().message.c_str());
        _exit(3);
      },
      ::testing::ExitedWithCode(3), "error: .+");
}

}  // namespace
}  // namespace ledgora::platform
