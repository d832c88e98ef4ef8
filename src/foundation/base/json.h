#pragma once
// Record codecs follow one mapping: a missing or null key leaves the zero
// value, unknown keys are ignored, optional fields travel as null, and a key
// of the wrong type is an error that names it.
#include <cstdint>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <typeinfo>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/error.h"

namespace ledgora::json {

using Json = nlohmann::json;
// The contract with the page keeps keys in the order they were described.
using Ordered = nlohmann::ordered_json;
class Schema;

// Thrown by the readers below; turned into an Error at the decoding boundary.
struct DecodeError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

void Read(const Json& j, std::string& out);
void Read(const Json& j, int64_t& out);
void Read(const Json& j, int& out);
void Read(const Json& j, bool& out);

template <class T>
void Read(const Json& j, std::optional<T>& out) {
  if (j.is_null()) {
    out.reset();
    return;
  }
  T value{};
  Read(j, value);
  out = std::move(value);
}

template <class T>
void Read(const Json& j, std::vector<T>& out) {
  out.clear();
  if (j.is_null()) return;
  if (!j.is_array()) throw DecodeError("expected a list");
  for (size_t i = 0; i < j.size(); ++i) {
    T item{};
    try {
      Read(j[i], item);
    } catch (const DecodeError& e) {
      throw DecodeError("item " + std::to_string(i) + ": " + e.what());
    }
    out.push_back(std::move(item));
  }
}

inline void Read(const Json& j, std::map<std::string, std::string>& out) {
  out.clear();
  if (j.is_null()) return;
  if (!j.is_object()) throw DecodeError("expected an object");
  for (auto& [key, value] : j.items()) {
    std::string text;
    try {
      Read(value, text);
    } catch (const DecodeError& e) {
      throw DecodeError("key " + key + ": " + e.what());
    }
    out.emplace(key, std::move(text));
  }
}

// Reads one key of an object. Records use it through their field lists
// (Fields, below) rather than one call per key.
template <class T>
void Field(const Json& obj, const char* key, T& out) {
  if (!obj.is_object()) throw DecodeError("expected an object");
  auto it = obj.find(key);
  if (it == obj.end() || it->is_null()) {
    out = T{};
    return;
  }
  try {
    Read(*it, out);
  } catch (const DecodeError& e) {
    throw DecodeError(std::string("field ") + key + ": " + e.what());
  }
}

// Appends the text as a JSON string, written exactly as Json::dump writes it
// (invalid UTF-8 replaced), for answers written straight to text.
void AppendString(std::string& out, std::string_view text);

// A failure as it crosses to the page: {"kind": …, "message": …}, so the page
// can tell a missing record from a conflict without reading the words.
std::string EncodeError(const Error& error);

// Lists that the interface reads as "none" when empty travel as null.
template <class T>
Json ListOrNull(const std::vector<T>& items) {
  if (items.empty()) return nullptr;
  return Json(items);
}

template <class T>
Result<T> Decode(const Json& j) {
  T out{};
  try {
    Read(j, out);
  } catch (const DecodeError& e) {
    return Fail(e.what(), ErrorKind::Invalid);
  }
  return out;
}

// A record's JSON is described once, as a list of keys, and both directions
// of its codec come from that list: a field cannot be written without being
// read, or read without being written.
//
//   constexpr json::Fields kPayment{
//       json::Key("id", &Payment::id),
//       json::Key("method", &Payment::method),
//   };
//   LEDGORA_JSON_RECORD(Payment, kPayment, "Payment")
//
// which defines the record's to_json, Read and Describe from the list. A
// record whose JSON is not just its list writes those three by hand.
//
// The same list describes the record in the interface's contract (Describe
// names it there), so the interface's types cannot drift from the codec.
//
// A key travels by its member's type (see above): text, whole numbers,
// true or false, an optional value or null, a list (an empty one stays []),
// a map, or a nested record through its own codec.

namespace detail {
template <class T>
struct IsOptional : std::false_type {};
template <class T>
struct IsOptional<std::optional<T>> : std::true_type {};
template <class T>
struct IsVector : std::false_type {};
template <class T>
struct IsVector<std::vector<T>> : std::true_type {};
template <class T>
struct IsMap : std::false_type {};
template <class V>
struct IsMap<std::map<std::string, V>> : std::true_type {};
}  // namespace detail

// A text the page's contract knows by name: one of a few words, which it
// lists, or any text of one kind (decimal text, a date), which it explains.
struct Choice {
  const char* name;
  const std::string_view* words = nullptr;
  size_t count = 0;
  const char* note = nullptr;

  template <size_t N>
  constexpr Choice(const char* n, const std::string_view (&w)[N]) : name(n), words(w), count(N) {}
  constexpr Choice(const char* n, const char* explained) : name(n), note(explained) {}
};

inline constexpr Choice kDecimalText{
    "DecimalText", "Money, quantities and percentages as exact decimal text, never numbers."};
inline constexpr Choice kDateText{"DateText", "An accounting date, YYYY-MM-DD."};

// How a value of type T is described in the page's contract: text, whole
// numbers, true or false, lists, maps, and records through their own
// Describe (found beside their codec).
template <class T>
Ordered TypeOf(Schema& schema);
Ordered Nullable(Ordered type);

// Departures from the mapping by type, each for one kind of member.
enum class Travel {
  ByType,
  NullWhenEmpty,      // a list the interface reads as "none": [] travels as null
  OmittedWhenAbsent,  // an optional whose key is left out rather than null
  OmittedWhenEmpty,   // a text whose key is left out when it is empty
};

template <class R, class M>
struct Key {
  const char* name;
  M R::*member;
  Travel travel = Travel::ByType;
  const Choice* choice = nullptr;
  const char* note = nullptr;

  constexpr Key(const char* n, M R::*m) : name(n), member(m) {}

  constexpr Key NullWhenEmpty() const {
    static_assert(detail::IsVector<M>::value, "only a list can travel as null when empty");
    return Key(name, member, Travel::NullWhenEmpty, choice);
  }
  constexpr Key OmittedWhenAbsent() const {
    static_assert(detail::IsOptional<M>::value, "only an optional can be left out when absent");
    return Key(name, member, Travel::OmittedWhenAbsent, choice);
  }
  constexpr Key OmittedWhenEmpty() const {
    static_assert(std::is_same_v<M, std::string>, "only a text can be left out when empty");
    return Key(name, member, Travel::OmittedWhenEmpty, choice);
  }
  // A word for whoever writes the interface against the contract.
  constexpr Key Note(const char* text) const {
    Key noted = *this;
    noted.note = text;
    return noted;
  }
  // Tells the page which words the text may hold, or what kind of text it
  // is; reading does not check.
  constexpr Key OneOf(const Choice& words) const {
    static_assert(std::is_same_v<M, std::string> || std::is_same_v<M, std::optional<std::string>>,
                  "only a text holds one of a few words");
    return Key(name, member, travel, &words);
  }
  constexpr Key Is(const Choice& kind) const { return OneOf(kind); }

  void write(Json& j, const R& record) const {
    const M& value = record.*member;
    if constexpr (detail::IsOptional<M>::value) {
      if (value) {
        j[name] = *value;
      } else if (travel != Travel::OmittedWhenAbsent) {
        j[name] = nullptr;
      }
    } else if constexpr (detail::IsVector<M>::value) {
      j[name] = travel == Travel::NullWhenEmpty ? ListOrNull(value) : Json(value);
    } else if constexpr (std::is_same_v<M, std::string>) {
      if (!value.empty() || travel != Travel::OmittedWhenEmpty) j[name] = value;
    } else {
      j[name] = value;
    }
  }

  // A missing or null key leaves the zero value, whatever the travel.
  void read(const Json& j, R& record) const { Field(j, name, record.*member); }

  // The key's type as it is written (reading takes null or absence too).
  Ordered describe(Schema& schema) const;
  bool alwaysWritten() const {
    return travel != Travel::OmittedWhenAbsent && travel != Travel::OmittedWhenEmpty;
  }

 private:
  constexpr Key(const char* n, M R::*m, Travel t, const Choice* c)
      : name(n), member(m), travel(t), choice(c) {}
};

template <class R, class... M>
class Fields {
 public:
  // In a constexpr description a key listed twice does not compile.
  constexpr explicit Fields(Key<R, M>... keys) : keys_(keys...) {
    const std::string_view names[] = {keys.name...};
    for (size_t i = 0; i < sizeof...(M); ++i) {
      for (size_t k = i + 1; k < sizeof...(M); ++k) {
        if (names[i] == names[k]) throw std::logic_error("a JSON key is listed twice");
      }
    }
  }

  Json Write(const R& record) const {
    Json j = Json::object();
    std::apply([&](const auto&... key) { (key.write(j, record), ...); }, keys_);
    return j;
  }

  // Throws DecodeError naming the field; json::Decode turns it into an Error.
  void Read(const Json& j, R& record) const {
    if (!j.is_object()) throw DecodeError("expected an object");
    std::apply([&](const auto&... key) { (key.read(j, record), ...); }, keys_);
  }

  // The record for the page's contract: each key, its type, and whether
  // it is always written.
  Ordered Describe(Schema& schema) const {
    Ordered properties = Ordered::object();
    Ordered required = Ordered::array();
    auto add = [&](const auto& key) {
      properties[key.name] = key.describe(schema);
      if (key.alwaysWritten()) required.push_back(key.name);
    };
    std::apply([&](const auto&... key) { (add(key), ...); }, keys_);
    return Ordered{{"type", "object"},
                   {"properties", std::move(properties)},
                   {"required", std::move(required)}};
  }

 private:
  std::tuple<Key<R, M>...> keys_;
};

// The records and word lists an operation table's types reach, each
// described once under its name; others refer to it by "$ref".
class Schema {
 public:
  // Describes the record on its first mention, and refers to it.
  template <class R, class... M>
  Ordered Record(const char* name, const Fields<R, M...>& fields) {
    if (!claim(name, typeid(R).name())) return ref(name);
    definitions_[name] = nullptr;  // keeps the order of first mention
    definitions_[name] = fields.Describe(*this);
    return ref(name);
  }
  Ordered Words(const Choice& choice);
  const Ordered& Definitions() const { return definitions_; }

 private:
  // False when the name is already described; two types under one name
  // are a mistake in the descriptions and throw.
  bool claim(const std::string& name, const std::string& type);
  static Ordered ref(const std::string& name);

  Ordered definitions_ = Ordered::object();
  std::map<std::string, std::string> types_;
};

template <class T>
Ordered TypeOf(Schema& schema) {
  if constexpr (std::is_same_v<T, std::string>) {
    return {{"type", "string"}};
  } else if constexpr (std::is_same_v<T, bool>) {
    return {{"type", "boolean"}};
  } else if constexpr (std::is_integral_v<T>) {
    return {{"type", "integer"}};
  } else if constexpr (std::is_same_v<T, Json>) {
    return Ordered::object();  // any JSON value
  } else if constexpr (detail::IsOptional<T>::value) {
    return Nullable(TypeOf<typename T::value_type>(schema));
  } else if constexpr (detail::IsVector<T>::value) {
    return {{"type", "array"}, {"items", TypeOf<typename T::value_type>(schema)}};
  } else if constexpr (detail::IsMap<T>::value) {
    return {{"type", "object"}, {"additionalProperties", TypeOf<typename T::mapped_type>(schema)}};
  } else {
    return Describe(schema, static_cast<const T*>(nullptr));
  }
}

template <class R, class M>
Ordered Key<R, M>::describe(Schema& schema) const {
  Ordered type;
  if constexpr (detail::IsOptional<M>::value) {
    // Left out rather than null: when the key is there, it holds a value.
    type = choice ? schema.Words(*choice) : TypeOf<typename M::value_type>(schema);
    if (travel != Travel::OmittedWhenAbsent) type = Nullable(std::move(type));
  } else {
    type = choice ? schema.Words(*choice) : TypeOf<M>(schema);
  }
  if (travel == Travel::NullWhenEmpty) type = Nullable(std::move(type));
  if (note) type["description"] = note;
  return type;
}

}  // namespace ledgora::json

// The codec and description of a record whose JSON is exactly its field list,
// in the record's own namespace (see Fields above).
#define LEDGORA_JSON_RECORD(Type, fields, contractName)                             \
  void to_json(::ledgora::json::Json& j, const Type& v) {                           \
    j = (fields).Write(v);                                                          \
  }                                                                                 \
  void Read(const ::ledgora::json::Json& j, Type& v) {                              \
    (fields).Read(j, v);                                                            \
  }                                                                                 \
  ::ledgora::json::Ordered Describe(::ledgora::json::Schema& schema, const Type*) { \
    return schema.Record(contractName, fields);                                     \
  }
