#pragma once
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "base/error.h"

namespace ledgora::settings {

// The validator a key's writes pass through, if any.
using Validator = Status (*)(std::string_view value);

struct KeyInfo {
  const char* key;
  const char* label;  // nullptr: the key itself
  const char* fallback;
  Validator validate;  // nullptr: anything goes
  const char* field;   // how a length message names the value
  size_t maxLength;    // in code points
};

// The entry for a key, or nothing for keys outside the vocabulary.
const KeyInfo* FindKey(std::string_view key);

// The key's validator, then its length limit; keys outside the vocabulary
// are held to the longest text limit.
Status ValidateValue(std::string_view key, std::string_view value);

// Keys whose changes never reach the activity log.
bool IsUnlogged(std::string_view key);

bool IsHexColor(std::string_view value);

}  // namespace ledgora::settings
