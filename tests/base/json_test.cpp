#include <gtest/gtest.h>

#include "base/json.h"

namespace ledgora::json {
namespace {

struct Sample {
  std::string name;
  int64_t count = 0;
  bool flag = false;
  std::optional<std::string> note;
  std::vector<std::string> tags;
};

void Read(const Json& j, Sample& s) {
  Field(j, "name", s.name);
  Field(j, "count", s.count);
  Field(j, "flag", s.flag);
  Field(j, "note", s.note);
  Field(j, "tags", s.tags);
}

TEST(JsonCodecTest, MissingAndNullKeysGiveZeroValuesAndUnknownKeysAreIgnored) {
  auto s = Decode<Sample>(Json::parse(R"({"name":"a","note":null,"other":[1,2]})"));
  ASSERT_TRUE(s);
  EXPECT_EQ(s->name, "a");
  EXPECT_EQ(s->count, 0);
  EXPECT_FALSE(s->note);
  EXPECT_TRUE(s->tags.empty());
  auto full = Decode<Sample>(Json::parse(R"({"count":3.0,"flag":true,"note":"n","tags":["x"]})"));
  ASSERT_TRUE(full);
  EXPECT_EQ(full->count, 3);
  EXPECT_EQ(full->note, "n");
  EXPECT_EQ(full->tags, std::vector<std::string>{"x"});
}

TEST(JsonCodecTest, WrongTypesNameTheField) {
  const std::pair<const char*, const char*> cases[] = {
      {R"({"name":5})", "field name: expected text"},
      {R"({"count":"5"})", "field count: expected a whole number"},
      {R"({"count":1.5})", "field count: expected a whole number"},
      {R"({"count":1e300})", "field count: expected a whole number"},
      {R"({"flag":1})", "field flag: expected true or false"},
      {R"({"tags":["a",2]})", "field tags: item 1: expected text"},
      {R"([1])", "expected an object"},
  };
  for (auto [text, message] : cases) {
    auto s = Decode<Sample>(Json::parse(text));
    ASSERT_FALSE(s) << text;
    EXPECT_EQ(s.error().message, message);
  }
}

TEST(JsonCodecTest, EmptyListsCanTravelAsNull) {
  EXPECT_TRUE(ListOrNull(std::vector<int>{}).is_null());
  EXPECT_EQ(ListOrNull(std::vector<int>{1}), Json::parse("[1]"));
}

}  // namespace
}  // namespace ledgora::json
