/*
 * Checks the address of a development server from the command line to its use. DevServerOrigin
 * accepts or refuses the text, ParseArgs stores the resulting origin or ends with a usage error,
 * and DevServerToUse decides by the kind of build whether the origin counts. The last step is also
 * checked through the log file it writes to.
 */
#include "app/dev_server.h"

#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

#include "app/cli.h"
#include "logging/logging.h"
#include "support/temp_dir.h"

namespace ledgora::app {
namespace {

TEST(DevServerTest, OnlyPlainHttpOnALoopbackHostWithAPortIsAccepted) {
  const std::pair<const char*, const char*> accepted[] = {
      {"http://127.0.0.1:5173/", "http://127.0.0.1:5173"},
      {"http://127.0.0.1:5173", "http://127.0.0.1:5173"},
      {"http://localhost:3000/", "http://localhost:3000"},
      {"HTTP://LocalHost:3000/", "http://localhost:3000"},
      {"http://[::1]:65535/", "http://[::1]:65535"},
  };
  for (auto [address, origin] : accepted) {
    auto got = DevServerOrigin(address);
    ASSERT_TRUE(got) << address << ": " << got.error().message;
    EXPECT_EQ(*got, origin);
  }
  // The second text is a part of the expected message, so a row also proves that the address was
  // refused for the right reason. 99999999999 does not fit in 32 bits and must still be reported
  // as out of range; localhost.example.com only begins like an accepted host.
  const std::pair<const char*, const char*> refused[] = {
      {"https://127.0.0.1:5173/", "plain http"},
      {"ws://127.0.0.1:5173/", "plain http"},
      {"file:///home/u/frontend/index.html", "not a web address"},
      {"127.0.0.1:5173", "not a web address"},
      {"", "not a web address"},
      {"http://192.168.1.20:5173/", "on this computer"},
      {"http://example.com:5173/", "on this computer"},
      {"http://127.0.0.2:5173/", "on this computer"},
      {"http://localhost.example.com:5173/", "on this computer"},
      {"http://0.0.0.0:5173/", "on this computer"},
      {"http://127.0.0.1/", "port"},
      {"http://[::1]/", "port"},
      {"http://127.0.0.1:0/", "from 1 to 65535"},
      {"http://127.0.0.1:65536/", "from 1 to 65535"},
      {"http://127.0.0.1:99999999999/", "from 1 to 65535"},
      {"http://127.0.0.1:5173/src/main.tsx", "nothing after the port"},
      {"http://127.0.0.1:5173/?x=1", "nothing after the port"},
      {"http://evil@127.0.0.1:5173/", "nothing after the port"},
  };
  for (auto [address, why] : refused) {
    auto got = DevServerOrigin(address);
    ASSERT_FALSE(got) << address << " was accepted as " << *got;
    EXPECT_NE(got.error().message.find(why), std::string::npos)
        << address << ": " << got.error().message;
    // Whatever the reason, the message must also carry this example address.
    EXPECT_NE(got.error().message.find("http://127.0.0.1:5173/"), std::string::npos)
        << "the refusal shows an address that works";
  }
}

TEST(DevServerTest, TheCommandLineKeepsTheOriginAndRefusesABadAddress) {
  std::ostringstream err;
  // Covers both ways to give a value: as the next word and after an equals sign.
  auto parsed = ParseArgs({"--dev-server", "http://localhost:5173/", "--data-dir=/d"}, err);
  ASSERT_TRUE(parsed.options) << err.str();
  EXPECT_EQ(parsed.options->devServer, "http://localhost:5173");
  EXPECT_EQ(parsed.options->dataDir, "/d");
  // Without the option the origin is empty text, which DevServerToUse treats as no server.
  EXPECT_EQ(ParseArgs({"--data-dir=/d"}, err).options->devServer, "");

  // One bad address and one option with its value left out; both must end with status 2.
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"--dev-server=http://example.com:5173/"},
        std::vector<std::string>{"--dev-server"}}) {
    // A fresh stream for each row, so the text of an earlier refusal cannot satisfy this check.
    std::ostringstream refusal;
    auto bad = ParseArgs(args, refusal);
    EXPECT_FALSE(bad.options) << args[0];
    EXPECT_EQ(bad.exitStatus, 2) << args[0];
    EXPECT_NE(refusal.str().find("dev-server"), std::string::npos) << refusal.str();
  }
}

TEST(DevServerTest, OnlyADevelopmentBuildUsesItAndABuildForUsersSaysItIgnoredIt) {
  testing::TempDir dir;
  // Logging is set up before the calls below, since the warning has to land in this log.
  auto log = logging::Setup(dir.path());
  ASSERT_TRUE(log);
  EXPECT_EQ(DevServerToUse("http://127.0.0.1:5173", true), "http://127.0.0.1:5173");
  // This is the call that writes the warning looked for below: an origin was given, but the build
  // is for users.
  EXPECT_EQ(DevServerToUse("http://127.0.0.1:5173", false), std::nullopt);
  EXPECT_EQ(DevServerToUse("", false), std::nullopt);
  EXPECT_EQ(DevServerToUse("", true), std::nullopt);
  // This test binary is a development build.
  EXPECT_EQ(DevServerToUse("http://[::1]:4000"), "http://[::1]:4000");
  // Closed before reading, so the file holds what was logged.
  log->close();
  std::ifstream in(log->logPath);
  std::stringstream text;
  text << in.rdbuf();
  EXPECT_NE(text.str().find("level=WARN msg=\"--dev-server ignored — only development builds load "
                            "the interface from one\" origin=http://127.0.0.1:5173"),
            std::string::npos)
      << text.str();
}

}  // namespace
}  // namespace ledgora::app
