/*
 * Checks how RunCall turns command-line words into a call on an operation table and prints the
 * reply. The table here is a small one made for the tests, with two operations that answer in JSON
 * and one that answers with a document.
 */
#include "app/call.h"

#include <sstream>

#include <gtest/gtest.h>

namespace ledgora::app {
namespace {

bridge::Table table() {
  bridge::Table t;
  t.Add("t.Join", bridge::Bind<int64_t, std::string>("t.Join", [](int64_t n, const std::string& s) {
          return std::to_string(n) + s;
        }));
  // Takes a single list, so "[1, 2, 3]" must not be spread over three parameters.
  t.Add("t.Count", bridge::Bind<std::vector<int64_t>>(
                       "t.Count", [](const std::vector<int64_t>& v) { return int64_t(v.size()); }));
  t.AddDocument("t.Document", bridge::Bind<int64_t>("t.Document", [](int64_t n) {
                  return "<a n=\"" + std::to_string(n) + "\">\n</a>\n";
                }));
  return t;
}

TEST(RunCallTest, ArgumentsComeOneByOneOrInOneListAndDocumentsPrintAsTheyAre) {
  struct Case {
    std::string path;
    std::vector<std::string> args;
    std::string printed;
  };
  // Arguments are JSON text, which is why x carries its own quotes. JSON replies end in an added
  // newline; the document already has its own and gets no second one.
  const Case cases[] = {
      {"t.Join", {"7", R"("x")"}, "\"7x\"\n"},
      {"t.Join", {R"([7, "x"])"}, "\"7x\"\n"},
      // One argument that is itself a list stays one argument.
      {"t.Count", {"[1, 2, 3]"}, "3\n"},
      {"t.Document", {"5"}, "<a n=\"5\">\n</a>\n"},
  };
  auto t = table();
  for (const auto& c : cases) {
    std::ostringstream out;
    auto done = RunCall(t, CallRequest{c.path, c.args}, out);
    ASSERT_TRUE(done) << c.path << ": " << done.error().message;
    EXPECT_EQ(out.str(), c.printed) << c.path << " " << c.args.front();
  }
}

TEST(RunCallTest, AListOfTheWrongLengthIsRefusedByCount) {
  std::ostringstream out;
  auto done = RunCall(table(), CallRequest{"t.Join", {"[7]"}}, out);
  ASSERT_FALSE(done);
  EXPECT_NE(done.error().message.find("t.Join"), std::string::npos) << done.error().message;
  // A refused call leaves the output empty; the reason travels only in the error, which names the
  // operation.
  EXPECT_EQ(out.str(), "");
}

}  // namespace
}  // namespace ledgora::app
