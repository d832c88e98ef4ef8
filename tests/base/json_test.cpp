/*
 * Checks the JSON codec, in which one constexpr table of keys per struct drives writing, reading
 * and the schema given to the page. The to_json, Read and Describe overloads for Sample and Holder
 * only pass on kSample or kHolder, so a change to a table shows in each of them. Expected strings
 * are exact: data comes out with its keys in alphabetical order, schema properties in the order
 * the table declares them. The last test covers the encoding of errors.
 */
#include <gtest/gtest.h>

#include "base/json.h"

namespace ledgora::json {
namespace {

// The round-trip test fills this struct by position, so moving or inserting a member changes which
// value lands where.
struct Sample {
  std::string name;
  int64_t count = 0;
  bool flag = false;
  std::optional<std::string> note;
  std::vector<std::string> tags;
  std::vector<int64_t> marks;
  std::optional<std::string> extra;
};

// The three ways of sending nothing differ: an absent note is written as null, an empty marks list
// also as null, while an absent extra leaves out its key altogether. An empty tags list stays [].
constexpr Fields kSample{
    Key("name", &Sample::name),
    Key("count", &Sample::count),
    Key("flag", &Sample::flag),
    Key("note", &Sample::note),
    Key("tags", &Sample::tags),
    Key("marks", &Sample::marks).NullWhenEmpty(),
    Key("extra", &Sample::extra).OmittedWhenAbsent(),
};

void to_json(Json& j, const Sample& s) {
  j = kSample.Write(s);
}
void Read(const Json& j, Sample& s) {
  kSample.Read(j, s);
}
// The pointer has no name and is not read; its type alone selects the overload.
Ordered Describe(Schema& schema, const Sample*) {
  return schema.Record("Sample", kSample);
}

constexpr std::string_view kStateWords[] = {"open", "shut"};
// "State" is the name the words get in the schema's definitions, so fields using this choice share
// one entry there.
constexpr Choice kState{"State", kStateWords};

// Holder is written and described but not decoded in these tests, so it has no Read beside its
// to_json.
struct Holder {
  Sample inner;
  std::vector<Sample> others;
  std::string state;
  std::optional<std::string> phase;
  std::string warning;
  std::map<std::string, std::string> labels;
  std::string day;
};

constexpr Fields kHolder{
    Key("inner", &Holder::inner),
    Key("others", &Holder::others),
    Key("state", &Holder::state).OneOf(kState),
    Key("phase", &Holder::phase).OneOf(kState),
    Key("warning", &Holder::warning).OmittedWhenEmpty(),
    Key("labels", &Holder::labels).Note("Shown beside the record."),
    Key("day", &Holder::day).Is(kDateText),
};
void to_json(Json& j, const Holder& h) {
  j = kHolder.Write(h);
}
Ordered Describe(Schema& schema, const Holder*) {
  return schema.Record("Holder", kHolder);
}

TEST(JsonCodecTest, MissingAndNullKeysGiveZeroValuesAndUnknownKeysAreIgnored) {
  auto s = Decode<Sample>(Json::parse(R"({"name":"a","note":null,"other":[1,2]})"));
  ASSERT_TRUE(s);
  EXPECT_EQ(s->name, "a");
  EXPECT_EQ(s->count, 0);
  EXPECT_FALSE(s->note);
  EXPECT_TRUE(s->tags.empty());
  // 3.0 is accepted for a whole number because it has no fraction; the next test shows 1.5 being
  // refused.
  auto full = Decode<Sample>(Json::parse(R"({"count":3.0,"flag":true,"note":"n","tags":["x"]})"));
  ASSERT_TRUE(full);
  EXPECT_EQ(full->count, 3);
  EXPECT_EQ(full->note, "n");
  EXPECT_EQ(full->tags, std::vector<std::string>{"x"});
}

TEST(JsonCodecTest, WrongTypesNameTheField) {
  // Messages lead from the key to the item, and items count from 0: in ["a",2] the 2 is item 1.
  // 1e300 has no fraction but lies far outside int64_t. The bare array is refused before any key
  // is looked at, so its message names no field.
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

TEST(JsonCodecTest, OneDescriptionWritesWhatItReads) {
  const std::pair<Sample, const char*> cases[] = {
      {Sample{}, R"({"count":0,"flag":false,"marks":null,"name":"","note":null,"tags":[]})"},
      {Sample{"a", 2, true, "n", {"x"}, {4}, "e"},
       R"({"count":2,"extra":"e","flag":true,"marks":[4],"name":"a","note":"n","tags":["x"]})"},
  };
  for (const auto& [sample, text] : cases) {
    Json sent(sample);
    EXPECT_EQ(sent.dump(), text);
    auto back = Decode<Sample>(sent);
    ASSERT_TRUE(back) << back.error().message;
    // Sample has no equality operator, so the values are compared as JSON. The empty sample also
    // shows that null marks read back as an empty list, which is written as null again.
    EXPECT_EQ(Json(*back), sent);
  }
}

TEST(JsonCodecTest, EmptyListsCanTravelAsNull) {
  EXPECT_TRUE(ListOrNull(std::vector<int>{}).is_null());
  EXPECT_EQ(ListOrNull(std::vector<int>{1}), Json::parse("[1]"));
}

// The page's contract says of each key what the codec writes for it.
TEST(JsonCodecTest, OneDescriptionAlsoDescribesWhatItWrites) {
  Schema schema;
  // Being optional is expressed where the type is used, by offering null beside the reference; the
  // Holder definition itself stays the same.
  EXPECT_EQ(TypeOf<std::optional<Holder>>(schema).dump(),
            R"({"anyOf":[{"$ref":"#/definitions/Holder"},{"type":"null"}]})");
  // "required" lists the keys that are written every time. note, phase and marks are in it because
  // they are sent even when null, whereas warning and extra can be left out and so are not.
  // Definitions appear in the order they are first met, with Holder ahead of the Sample, State and
  // DateText its own fields bring in.
  EXPECT_EQ(
      schema.Definitions().dump(),
      R"({"Holder":{"type":"object","properties":{)"
      R"("inner":{"$ref":"#/definitions/Sample"},)"
      R"("others":{"type":"array","items":{"$ref":"#/definitions/Sample"}},)"
      R"("state":{"$ref":"#/definitions/State"},)"
      R"("phase":{"anyOf":[{"$ref":"#/definitions/State"},{"type":"null"}]},)"
      R"("warning":{"type":"string"},)"
      R"("labels":{"type":"object","additionalProperties":{"type":"string"},"description":"Shown beside the record."},)"
      R"("day":{"$ref":"#/definitions/DateText"}},)"
      R"("required":["inner","others","state","phase","labels","day"]},)"
      R"("Sample":{"type":"object","properties":{)"
      R"("name":{"type":"string"},"count":{"type":"integer"},"flag":{"type":"boolean"},)"
      R"("note":{"anyOf":[{"type":"string"},{"type":"null"}]},)"
      R"("tags":{"type":"array","items":{"type":"string"}},)"
      R"("marks":{"anyOf":[{"type":"array","items":{"type":"integer"}},{"type":"null"}]},)"
      R"("extra":{"type":"string"}},)"
      R"("required":["name","count","flag","note","tags","marks"]},)"
      R"("State":{"type":"string","enum":["open","shut"]},)"
      R"("DateText":{"type":"string","description":"An accounting date, YYYY-MM-DD."}})");

  // The key described as left out is left out, and only when empty.
  EXPECT_FALSE(Json(Holder{}).contains("warning"));
  EXPECT_EQ(Json(Holder{.warning = "late"})["warning"], "late");
}

TEST(JsonCodecTest, TwoDescriptionsUnderOneNameAreRefused) {
  static constexpr std::string_view kOtherWords[] = {"up", "down"};
  static constexpr Choice kOther{"State", kOtherWords};
  Schema schema;
  schema.Words(kState);
  // Describing the same choice again is allowed and returns the reference, as happens when state
  // and phase both use kState.
  EXPECT_EQ(schema.Words(kState).dump(), R"({"$ref":"#/definitions/State"})");
  EXPECT_THROW(schema.Words(kOther), std::logic_error);
  // Word lists and records share one set of names, so a record cannot take "State" either.
  EXPECT_THROW(schema.Record("State", kSample), std::logic_error);
}

// The page tells failures apart by the kind; the words stay as they were.
TEST(JsonCodecTest, ErrorsTravelWithTheirKind) {
  struct Case {
    Error error;
    const char* want;
  };
  // The words sent for each kind are spelled out here, so renaming one fails the test. The last
  // case ends in the first byte of a two-byte character; that byte becomes U+FFFD (EF BF BD),
  // which keeps the output valid UTF-8 instead of failing while reporting an error.
  const Case cases[] = {
      {{"customer 4 not found", ErrorKind::NotFound},
       R"({"kind":"notFound","message":"customer 4 not found"})"},
      {{"number INV-1 is taken — pick another", ErrorKind::Conflict},
       R"({"kind":"conflict","message":"number INV-1 is taken — pick another"})"},
      {{"bad \"date\"\n", ErrorKind::Invalid}, R"({"kind":"invalid","message":"bad \"date\"\n"})"},
      {{"the server took too long", ErrorKind::Deadline},
       R"({"kind":"deadline","message":"the server took too long"})"},
      {{"disk full", ErrorKind::Other}, R"({"kind":"other","message":"disk full"})"},
      {{"caf\xC3", ErrorKind::Other}, "{\"kind\":\"other\",\"message\":\"caf\xEF\xBF\xBD\"}"},
  };
  for (const auto& c : cases) {
    auto text = EncodeError(c.error);
    EXPECT_EQ(text, c.want);
    auto back = Json::parse(text);
    // Ties KindName to the encoded word, so code comparing against KindName agrees with what the
    // page receives.
    EXPECT_EQ(back["kind"], KindName(c.error.kind)) << text;
  }
}

}  // namespace
}  // namespace ledgora::json
