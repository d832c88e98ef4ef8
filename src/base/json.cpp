/*
 * Reads single JSON values strictly and writes strings and errors straight to text. The readers
 * throw DecodeError, to which the templates in the header add the field or item name.
 */
#include "base/json.h"

namespace ledgora::json {

void AppendString(std::string& out, std::string_view text) {
  bool plain = true;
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
    // The range test comes first, since casting a double beyond int64_t is undefined. 3.5 casts to
    // 3, which differs, and is refused.
    if (d >= -9.2e18 && d <= 9.2e18 && d == static_cast<double>(static_cast<int64_t>(d))) {
      out = static_cast<int64_t>(d);
      return;
    }
  }
  throw DecodeError("expected a whole number");
}

void Read(const Json& j, int& out) {
  int64_t wide = 0;
  Read(j, wide);
  // Checked while still 64 bits wide: 2147483648 is refused rather than wrapped.
  if (wide < INT32_MIN || wide > INT32_MAX) throw DecodeError("number out of range");
  out = static_cast<int>(wide);
}

void Read(const Json& j, bool& out) {
  if (!j.is_boolean()) throw DecodeError("expected true or false");
  out = j.get<bool>();
}

std::string EncodeError(const Error& error) {
  std::string out = "{\"kind\":";
  AppendString(out, KindName(error.kind));
  out += ",\"message\":";
  // The message may hold quotes or invalid bytes, so it is escaped too.
  AppendString(out, error.message);
  out += "}";
  return out;
}

}  // namespace ledgora::json
