/*
 * Holds the non-template half of the JSON layer: strict readers for basic values, the string
 * writer, and the part of Schema that names definitions. The readers throw DecodeError, which the
 * templates in the header prefix with the field or item and json::Decode turns into an Error.
 * Schema's own failure is a logic_error, which Decode does not catch.
 */
#include "base/json.h"

#include <fmt/format.h>

namespace ledgora::json {

void AppendString(std::string& out, std::string_view text) {
  bool plain = true;
  // Unsigned, so that bytes from 0x80 up compare as large values and leave the fast path.
  for (unsigned char c : text) {
    if (c < 0x20 || c >= 0x7f || c == '"' || c == '\\') {
      plain = false;
      break;
    }
  }
  if (!plain) {
    // Escapes, non-ASCII and invalid bytes are rare; the library words them.
    out += Json(std::string(text)).dump(-1, ' ', false, Json::error_handler_t::replace);
    return;
  }
  out += '"';
  out += text;
  out += '"';
}

void Read(const Json& j, std::string& out) {
  if (!j.is_string()) throw DecodeError("expected text");
  out = j.get<std::string>();
}

void Read(const Json& j, int64_t& out) {
  if (j.is_number_integer()) {
    out = j.get<int64_t>();
    return;
  }
  // Whole numbers sent as 3.0 are still whole.
  if (j.is_number_float()) {
    double d = j.get<double>();
    // The range test must come first: casting a double beyond int64_t is undefined. NaN fails it
    // too, and 3.5 fails the last comparison because it truncates to 3.
    if (d >= -9.2e18 && d <= 9.2e18 && d == static_cast<double>(static_cast<int64_t>(d))) {
      out = static_cast<int64_t>(d);
      return;
    }
  }
  throw DecodeError("expected a whole number");
}

// Goes through the wide reader, so 3.0 is accepted here as well, while 3000000000 is refused
// instead of wrapping. The target is untouched on failure.
void Read(const Json& j, int& out) {
  int64_t wide = 0;
  Read(j, wide);
  if (wide < INT32_MIN || wide > INT32_MAX) throw DecodeError("number out of range");
  out = static_cast<int>(wide);
}

void Read(const Json& j, bool& out) {
  if (!j.is_boolean()) throw DecodeError("expected true or false");
  out = j.get<bool>();
}

Ordered Nullable(Ordered type) {
  return Ordered{{"anyOf", Ordered::array({std::move(type), Ordered{{"type", "null"}}})}};
}

Ordered Schema::Words(const Choice& choice) {
  // One list of words is one address; another list under its name is a mistake.
  if (!claim(choice.name, fmt::format("text at {}", fmt::ptr(&choice)))) return ref(choice.name);
  Ordered text{{"type", "string"}};
  // A Choice built from a note has no words and gets no enum, so it stays open text with a
  // description.
  if (choice.count > 0) {
    Ordered words = Ordered::array();
    for (size_t i = 0; i < choice.count; ++i) words.push_back(std::string(choice.words[i]));
    text["enum"] = std::move(words);
  }
  if (choice.note) text["description"] = choice.note;
  definitions_[choice.name] = std::move(text);
  return ref(choice.name);
}

// Emplace leaves an existing entry alone, so the first claim on a name stands and later ones are
// compared with it. Record passes a type name and Words an address, so a record and a word list
// sharing a name also clash.
bool Schema::claim(const std::string& name, const std::string& type) {
  auto [it, added] = types_.emplace(name, type);
  if (!added && it->second != type) throw std::logic_error("two types are described as " + name);
  return added;
}

Ordered Schema::ref(const std::string& name) {
  return Ordered{{"$ref", "#/definitions/" + name}};
}

// Written straight to text with kind first; both values go through AppendString, so quotes or
// invalid UTF-8 in a message still give valid JSON.
std::string EncodeError(const Error& error) {
  std::string out = "{\"kind\":";
  AppendString(out, KindName(error.kind));
  out += ",\"message\":";
  AppendString(out, error.message);
  out += "}";
  return out;
}

}  // namespace ledgora::json
