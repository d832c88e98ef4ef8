/*
 * Pins the command line's contract by feeding ParseArgs argument lists and reading the options,
 * exit status and text it hands back. ForwardedArgs is tested as its inverse: options turned into
 * arguments and parsed again must come out equal.
 */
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
  // No arguments at all is a valid run: options come back, with the folder left empty.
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
    // The usage text goes to the same stream after an error as after a help request.
    EXPECT_NE(err.str().find("path to the Ledgora data directory (default: per-user OS app data)"),
              std::string::npos);
  }
}

TEST(CliTest, ForwardedArgumentsAskForTheSameRunWithTheFolderSpelledOut) {
  std::vector<Options> cases(3);
  cases[0].dataDir = "/home/u/books";
  // A folder that begins with a dash must come back as a value, not be taken for a flag.
  cases[1].dataDir = "-odd folder";
  cases[1].call = CallRequest{"customers.Service.List", {}};
  cases[2].dataDir = "/d";
  // Words after the operation belong to it, even when they look like the program's own option or
  // command.
  cases[2].call = CallRequest{"main.App.ReadLogTail", {"--data-dir", "call", "{\"a\": 1}"}};
  for (const auto& o : cases) {
    std::ostringstream err;
    auto back = ParseArgs(ForwardedArgs(o), err);
    ASSERT_TRUE(back.options) << err.str();
    EXPECT_EQ(back.options->dataDir, o.dataDir);
    ASSERT_EQ(back.options->call.has_value(), o.call.has_value()) << o.dataDir;
    if (o.call) {
      EXPECT_EQ(back.options->call->path, o.call->path);
      EXPECT_EQ(back.options->call->args, o.call->args);
    }
  }
}

}  // namespace
}  // namespace ledgora::app
