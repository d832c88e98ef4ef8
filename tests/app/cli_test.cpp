#include <sstream>

#include <gtest/gtest.h>

#include "app/cli.h"

namespace ledgora::app {
namespace {

TEST(CliTest, DataDirIsReadInEveryFlagSpelling) {
  const std::vector<std::vector<std::string>> forms = {
      {"--data-dir", "/d"}, {"-data-dir", "/d"}, {"--data-dir=/d"}, {"-data-dir=/d"}};
  for (const auto& args : forms) {
    std::ostringstream err;
    auto parsed = ParseArgs(args, err);
    ASSERT_TRUE(parsed.options) << args[0];
    EXPECT_EQ(parsed.options->dataDir, "/d");
    EXPECT_EQ(err.str(), "");
  }
  std::ostringstream err;
  EXPECT_EQ(ParseArgs({}, err).options->dataDir, "");
}

TEST(CliTest, HelpEndsWithZeroAndBadOptionsWithTwo) {
  struct Case {
    std::vector<std::string> args;
    int status;
    std::string firstLine;
  };
  const Case cases[] = {
      {{"-h"}, 0, "Usage of ledgora:"},
      {{"--help"}, 0, "Usage of ledgora:"},
      {{"--verbose"}, 2, "flag provided but not defined: -verbose"},
      {{"--data-dir"}, 2, "flag needs an argument: -data-dir"},
  };
  for (const auto& c : cases) {
    std::ostringstream err;
    auto parsed = ParseArgs(c.args, err);
    EXPECT_FALSE(parsed.options) << c.args[0];
    EXPECT_EQ(parsed.exitStatus, c.status) << c.args[0];
    EXPECT_EQ(err.str().substr(0, err.str().find('\n')), c.firstLine);
    EXPECT_NE(err.str().find("path to the Ledgora data directory (default: per-user OS app data)"),
              std::string::npos);
  }
}

}  // namespace
}  // namespace ledgora::app
