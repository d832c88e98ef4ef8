#pragma once
// Record codecs follow one mapping: a missing or null key leaves the zero
// value, unknown keys are ignored, optional fields travel as null, and a key
// of the wrong type is an error that names it.
#include <cstdint>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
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
// (json_fields.h) rather than one call per key.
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

}  // namespace ledgora::json
