/*
 * Registers C++ methods and lambdas in a table under path names, calls them with a JSON list of
 * arguments, and compares the JSON, text or error message that comes back with literals. One small
 * record and one small service feed most of the table tests through a shared builder. The table
 * also describes itself as a contract, and two further tests hand contracts written as JSON to the
 * TypeScript generator. The last test checks the Base64 pair, which the bridge's byte results rely
 * on.
 */
#include <random>
#include <thread>

#include <gtest/gtest.h>

#include "bridge/base64.h"
#include "bridge/contract.h"
#include "bridge/table.h"

namespace ledgora::bridge {
namespace {

// The record's JSON form is not defined here but by the field list and the three functions below,
// which all go through that list. A field added only to the struct would be neither read, written
// nor described.
struct Record {
  std::string name;
  int64_t count = 0;
};
// One list serves reading, writing and the schema. Its order shows in the contract, where name
// comes before count in both "properties" and "required".
constexpr json::Fields kRecord{json::Key("name", &Record::name),
                               json::Key("count", &Record::count)};
void Read(const Json& j, Record& r) {
  kRecord.Read(j, r);
}
// This is the JSON library's own hook, looked up through the argument's namespace, so it has to
// stay in the same namespace as Record.
void to_json(Json& j, const Record& r) {
  j = kRecord.Write(r);
}
// The unnamed pointer only selects this overload by type. Nothing is read through it.
json::Ordered Describe(json::Schema& schema, const Record*) {
  return schema.Record("Record", kRecord);
}

struct Service {
  Result<Record> Echo(const Record& r, int64_t times) const {
    // A refusal made by the method itself reaches the caller word for word, whereas decoding
    // errors are prefixed with the operation's path.
    if (times < 0) return Fail("times must not be negative");
    return Record{r.name, r.count * times};
  }
  Status Touch(const std::string&) const { return Ok(); }
  std::vector<int64_t> Nothing() const { return {}; }
  // The length is given because the bytes begin with a zero. Built from the bare literal, the
  // string would end there and be empty instead of holding five bytes.
  Result<std::string> Bytes() const { return std::string("\x00\xFFpdf", 5); }
  int Throws() const { throw std::runtime_error("library blew up"); }
};

// The methods are bound to the address of s and run only after this returns, so a caller must keep
// the service alive as long as the table. The tests declare it first for that reason.
Table table(const Service& s) {
  Table t;
  t.Add("x.Service.Echo", Method("x.Service.Echo", &s, &Service::Echo));
  t.Add("x.Service.Touch", Method("x.Service.Touch", &s, &Service::Touch));
  // Nothing is bound twice, here and as List below. The same empty vector is answered as null with
  // NullWhenEmpty and as [] without it, and the contract differs in the same way.
  t.Add("x.Service.Nothing", Method("x.Service.Nothing", &s, &Service::Nothing, NullWhenEmpty{}));
  t.Add("x.Service.List", Method("x.Service.List", &s, &Service::Nothing));
  // The byte 0xFF is not valid UTF-8, so this result cannot travel as plain JSON text and is
  // encoded instead.
  t.Add("x.Service.Bytes", Method("x.Service.Bytes", &s, &Service::Bytes, AsBase64{}));
  t.Add("x.Service.Throws", Method("x.Service.Throws", &s, &Service::Throws));
  return t;
}

TEST(BridgeTableTest, DecodesPositionalArgumentsAndEncodesResults) {
  Service s;
  auto t = table(s);
  // The field "extra" is unknown to the record and is ignored. Count 2 times 3 gives the 6
  // expected below.
  auto r = t.Call("x.Service.Echo", Json::parse(R"([{"name":"a","count":2,"extra":true}, 3])"));
  ASSERT_TRUE(r) << r.error().message;
  EXPECT_EQ(*r, Json::parse(R"({"name":"a","count":6})"));
  // A Status carries no value, so success is answered as null.
  EXPECT_EQ(*t.Call("x.Service.Touch", Json::parse(R"(["k"])")), Json(nullptr));
  EXPECT_EQ(*t.Call("x.Service.Nothing", Json::array()), Json(nullptr));
  EXPECT_EQ(*t.Call("x.Service.List", Json::array()), Json::array());
  EXPECT_EQ(*t.Call("x.Service.Bytes", Json::array()),
            Json(Base64Encode(std::string("\x00\xFFpdf", 5))));
}

TEST(BridgeTableTest, BadCallsAnswerWithMessagesNamingTheOperationAndArgument) {
  Service s;
  auto t = table(s);
  // The rows show the order of the checks: the list itself, then the number of arguments, then
  // each argument, counted from 1. An empty object passes as a Record, since missing fields keep
  // their defaults, so [{}, "3"] fails only at argument 2 and [{}, -1] gets as far as the method.
  // The Throws row shows an exception turned into an ordinary error.
  const std::tuple<const char*, const char*, const char*> cases[] = {
      {"x.Service.Echo", "[{}]", "x.Service.Echo: takes 2 arguments, got 1"},
      {"x.Service.Echo", R"([{"name":1}, 1])",
       "x.Service.Echo: argument 1: field name: expected text"},
      {"x.Service.Echo", R"([{}, "3"])", "x.Service.Echo: argument 2: expected a whole number"},
      {"x.Service.Echo", R"([[], 3])", "x.Service.Echo: argument 1: expected an object"},
      {"x.Service.Echo", R"([{}, -1])", "times must not be negative"},
      {"x.Service.Echo", R"({"a":1})", "x.Service.Echo: arguments must be a JSON list"},
      {"x.Service.Nope", "[]", "unknown operation x.Service.Nope"},
      {"x.Service.Throws", "[]", "x.Service.Throws: library blew up"},
  };
  for (auto [path, args, message] : cases) {
    auto r = t.Call(path, Json::parse(args));
    // Stops here on an unexpected success, because the next line reads an error that would not
    // exist.
    ASSERT_FALSE(r) << path << " " << args;
    EXPECT_EQ(r.error().message, message);
  }
}

TEST(BridgeTableTest, AnswersWrittenAsTextTravelVerbatimAndReadBackAsTheSameJson) {
  Table t;
  t.AddText("x.Service.Text",
            Bind<int64_t>(
                "x.Service.Text",
                [](int64_t n) -> Result<JsonText> {
                  if (n < 0) return Fail("n must not be negative");
                  // The key b is written before a on purpose. A parsed and rewritten answer would
                  // come out sorted, so the order reveals whether the text was passed on
                  // untouched.
                  return JsonText{R"({"b":[1,2],"a":")" + std::to_string(n) + R"("})"};
                },
                AsJsonText{}));
  // Registering a plain int through AddText is accepted. The mistake shows only when the operation
  // is called as text.
  t.AddText("x.Service.NotText", Bind<>("x.Service.NotText", [] { return 7; }));
  // Added as a tree, so CallText has to write the text itself: keys come out sorted, a before b,
  // and é stays unescaped.
  t.Add("x.Service.Tree", Bind<>("x.Service.Tree", [] { return Json{{"b", 1}, {"a", "é"}}; }));

  EXPECT_EQ(*t.CallText("x.Service.Text", Json::array({5})), R"({"b":[1,2],"a":"5"})");
  // Call parses the same text into a tree, so here key order no longer matters.
  EXPECT_EQ(*t.Call("x.Service.Text", Json::array({5})), Json::parse(R"({"a":"5","b":[1,2]})"));
  EXPECT_EQ(*t.CallText("x.Service.Tree", Json::array()), R"({"a":"é","b":1})");
  EXPECT_EQ(t.CallText("x.Service.Text", Json::array({-1})).error().message,
            "n must not be negative");
  EXPECT_EQ(t.CallText("x.Service.Text", Json::array()).error().message,
            "x.Service.Text: takes 1 argument, got 0");
  EXPECT_EQ(t.CallText("x.Service.NotText", Json::array()).error().message,
            "x.Service.NotText: answered without its JSON text");
  EXPECT_EQ(t.CallText("x.Service.Nope", Json::array()).error().message,
            "unknown operation x.Service.Nope");
}

TEST(BridgeTableTest, DescribesWhatEachOperationTakesAndAnswersAsItsEncoderWritesIt) {
  Service s;
  auto t = table(s);
  // The result is opaque text to the table, so AsJsonText<Record> names the type it stands for.
  // The contract takes the schema from there, and the lambda is not run in this test.
  t.AddText("x.Service.Text",
            Bind<Bytes>(
                "x.Service.Text", [](const Bytes&) -> Result<JsonText> { return JsonText{"{}"}; },
                AsJsonText<Record>{}));
  auto contract = t.Contract();
  ASSERT_TRUE(contract) << contract.error().message;
  const std::pair<const char*, const char*> cases[] = {
      {"x.Service.Echo",
       R"({"args":[{"$ref":"#/definitions/Record"},{"type":"integer"}],"result":{"$ref":"#/definitions/Record"}})"},
      {"x.Service.Touch", R"({"args":[{"type":"string"}],"result":{"type":"null"}})"},
      {"x.Service.Nothing",
       R"({"args":[],"result":{"anyOf":[{"type":"array","items":{"type":"integer"}},{"type":"null"}]}})"},
      {"x.Service.List", R"({"args":[],"result":{"type":"array","items":{"type":"integer"}}})"},
      {"x.Service.Bytes", R"({"args":[],"result":{"type":"string","contentEncoding":"base64"}})"},
      {"x.Service.Throws", R"({"args":[],"result":{"type":"integer"}})"},
      {"x.Service.Text",
       R"({"args":[{"type":"string","contentEncoding":"base64"}],"result":{"$ref":"#/definitions/Record"}})"},
  };
  // Comparing dumped text makes key order count too: "args" comes before "result".
  for (auto [path, want] : cases) EXPECT_EQ((*contract)["operations"][path].dump(), want) << path;
  // Catches an operation added to the shared table without a row above.
  EXPECT_EQ((*contract)["operations"].size(), std::size(cases));
  // Record is referred to three times, by Echo's argument and result and by Text's result, yet it
  // is defined once.
  EXPECT_EQ(
      (*contract)["definitions"].dump(),
      R"({"Record":{"type":"object","properties":{"name":{"type":"string"},"count":{"type":"integer"}},)"
      R"("required":["name","count"]}})");
}

TEST(BridgeTableTest, AnOperationWithoutItsDescriptionKeepsTheContractFromBeingMade) {
  Service s;
  auto t = table(s);
  // A bare lambda can be called like the others but carries no types to describe. One such entry
  // makes the whole contract fail, with its path in the message, rather than being left out.
  t.Add("x.Service.Raw", [](const Json&) -> Result<Json> { return Json(1); });
  EXPECT_EQ(*t.Call("x.Service.Raw", Json::array()), Json(1));
  auto contract = t.Contract();
  ASSERT_FALSE(contract);
  EXPECT_EQ(contract.error().message,
            "x.Service.Raw: added without a description of its arguments and answer");
}

TEST(BridgeContractTest, TypeScriptSaysWhatTheSchemaSays) {
  // The ordered JSON type matters: the generated types follow the order written here, Shade, Day,
  // Row, where sorted keys would put Day first. The field warning is missing from "required",
  // while shade is required but may be null, so the two forms can be told apart in the output.
  auto contract = json::Ordered::parse(R"({
    "errorKinds": ["other", "notFound"],
    "definitions": {
      "Shade": {"type": "string", "enum": ["light", "dark"]},
      "Day": {"type": "string", "description": "A date."},
      "Row": {"type": "object", "properties": {
        "id": {"type": "integer"},
        "shade": {"anyOf": [{"$ref": "#/definitions/Shade"}, {"type": "null"}], "description": "Unset: the default."},
        "tags": {"type": "array", "items": {"anyOf": [{"type": "string"}, {"type": "null"}]}},
        "labels": {"type": "object", "additionalProperties": {"type": "string"}},
        "warning": {"type": "string"},
        "raw": {},
        "day": {"$ref": "#/definitions/Day"}
      }, "required": ["id", "shade", "tags", "labels", "raw", "day"]}
    },
    "operations": {
      "x.Service.Save": {"args": [{"$ref": "#/definitions/Row"}, {"type": "boolean"}], "result": {"type": "null"}},
      "x.Service.Pdf": {"args": [], "result": {"type": "string", "contentEncoding": "base64"}},
      "x.Service.Rows": {"args": [{"type": "array", "items": {"type": "integer"}}],
                         "result": {"anyOf": [{"type": "array", "items": {"$ref": "#/definitions/Row"}}, {"type": "null"}]}}
    }
  })");
  auto ts = TypeScriptOf(contract);
  ASSERT_TRUE(ts) << ts.error().message;
  // Drops everything up to and including the first blank line, so the text at the head of the
  // output is not compared.
  auto body = ts->substr(ts->find("\n\n") + 2);
  // An optional field gets a question mark, a nullable one gets "| null", and an array of
  // nullables needs brackets: (string | null)[]. An empty schema becomes unknown, and a null
  // result becomes void.
  EXPECT_EQ(body,
            "/** How the backend's refusal is told apart; the message is for people. */\n"
            "export type ErrorKind = \"other\" | \"notFound\";\n"
            "export const ERROR_KINDS: readonly ErrorKind[] = [\"other\", \"notFound\"];\n"
            "\n"
            "/** Standard Base64 with padding. */\n"
            "export type Base64 = string;\n"
            "\n"
            "export type Shade = \"light\" | \"dark\";\n"
            "\n"
            "/** A date. */\n"
            "export type Day = string;\n"
            "\n"
            "export interface Row {\n"
            "  id: number;\n"
            "  /** Unset: the default. */\n"
            "  shade: Shade | null;\n"
            "  tags: (string | null)[];\n"
            "  labels: Record<string, string>;\n"
            "  warning?: string;\n"
            "  raw: unknown;\n"
            "  day: Day;\n"
            "}\n"
            "\n"
            "/** Every operation the page can call: its arguments in order, and its answer. */\n"
            "export interface Operations {\n"
            "  \"x.Service.Save\": { args: [Row, boolean]; result: void };\n"
            "  \"x.Service.Pdf\": { args: []; result: Base64 };\n"
            "  \"x.Service.Rows\": { args: [number[]]; result: Row[] | null };\n"
            "}\n");
}

TEST(BridgeContractTest, TypesTypeScriptIsNotMadeForAreRefusedByName) {
  const std::pair<const char*, const char*> cases[] = {
      {R"({"type": "number"})",
       "contract: a type TypeScript is not made for: {\"type\":\"number\"}"},
      {R"({"$ref": "elsewhere.json#/Row"})",
       "contract: a reference outside the definitions: elsewhere.json#/Row"},
  };
  for (auto [type, message] : cases) {
    auto contract = json::Ordered::parse(
        R"({"errorKinds": [], "definitions": {}, "operations": {"x.Service.Get": {"args": []}}})");
    // Only the result type changes between cases, so the rest of the contract is valid and the
    // refusal must come from that type.
    contract["operations"]["x.Service.Get"]["result"] = json::Ordered::parse(type);
    auto ts = TypeScriptOf(contract);
    ASSERT_FALSE(ts) << type;
    EXPECT_EQ(ts.error().message, message);
  }
  // Here whole sections are absent. Only the prefix of the message is checked.
  auto broken = TypeScriptOf(json::Ordered::parse(R"({"operations": {}})"));
  ASSERT_FALSE(broken);
  EXPECT_TRUE(broken.error().message.starts_with("contract: ")) << broken.error().message;
}

TEST(BridgeTableTest, OverlappingCallsFromManyThreadsAnswerIndependently) {
  Service s;
  auto t = table(s);
  std::vector<std::thread> threads;
  std::atomic<int> wrong = 0;
  for (int n = 0; n < 8; ++n) {
    // The number n is captured by value because the loop goes on changing it while the thread
    // runs. The table and the counter are shared by reference, which holds because all threads are
    // joined before they go out of scope.
    threads.emplace_back([&, n] {
      for (int i = 0; i < 500; ++i) {
        auto r = t.Call("x.Service.Echo", Json::array({Json{{"name", "t"}, {"count", n}}, i}));
        // Each thread sends its own count, so an answer mixed up between threads shows as a wrong
        // product: thread 7 at i = 499 expects 3493. The failure test comes first, so *r is read
        // only on success.
        if (!r || (*r)["count"] != n * i) ++wrong;
      }
    });
  }
  for (auto& th : threads) th.join();
  EXPECT_EQ(wrong, 0);
}

TEST(Base64Test, RoundTripsEveryLengthAndRejectsBadText) {
  EXPECT_EQ(Base64Encode(""), "");
  EXPECT_EQ(Base64Encode("f"), "Zg==");
  EXPECT_EQ(Base64Encode("fo"), "Zm8=");
  EXPECT_EQ(Base64Encode("foo"), "Zm9v");
  // The fixed seed gives the same bytes on every run, so a failure can be repeated.
  std::mt19937 rng(3);
  // Lengths 0 to 63 cover each remainder modulo 3, and so no padding, one sign and two.
  for (size_t len = 0; len < 64; ++len) {
    std::string bytes(len, '\0');
    for (auto& c : bytes) c = static_cast<char>(rng());
    EXPECT_EQ(Base64Decode(Base64Encode(bytes)), bytes);
  }
  // In order: a length that is not a multiple of four, a single digit that cannot fill a byte,
  // data after padding, a character outside the alphabet, and padding at the start.
  for (const char* bad : {"Zg=", "Z===", "Zg=a", "Zm9v!A==", "=Zg="})
    EXPECT_FALSE(Base64Decode(bad)) << bad;
}

}  // namespace
}  // namespace ledgora::bridge
