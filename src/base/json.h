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
#include <vector>

#include <nlohmann/json.hpp>

#include "base/error.h"

namespace ledgora::json {

using Json = nlohmann::json;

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
//   void to_json(Json& j, const Payment& v) { j = kPayment.Write(v); }
//   void Read(const Json& j, Payment& v) { kPayment.Read(j, v); }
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
}  // namespace detail

// Departures from the mapping by type, each for one kind of member.
enum class Travel {
  ByType,
  NullWhenEmpty,      // a list the interface reads as "none": [] travels as null
  OmittedWhenAbsent,  // an optional whose key is left out rather than null
};

template <class R, class M>
struct Key {
  const char* name;
  M R::*member;
  Travel travel = Travel::ByType;

  constexpr Key(const char* n, M R::*m) : name(n), member(m) {}

  constexpr Key NullWhenEmpty() const {
    static_assert(detail::IsVector<M>::value, "only a list can travel as null when empty");
    return Key(name, member, Travel::NullWhenEmpty);
  }
  constexpr Key OmittedWhenAbsent() const {
    static_assert(detail::IsOptional<M>::value, "only an optional can be left out when absent");
    return Key(name, member, Travel::OmittedWhenAbsent);
  }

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
    } else {
      j[name] = value;
    }
  }

  // A missing or null key leaves the zero value, whatever the travel.
  void read(const Json& j, R& record) const { Field(j, name, record.*member); }

 private:
  constexpr Key(const char* n, M R::*m, Travel t) : name(n), member(m), travel(t) {}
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

 private:
  std::tuple<Key<R, M>...> keys_;
};

}  // namespace ledgora::json
