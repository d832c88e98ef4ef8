#pragma once
// The generated table of country names, sorted by code.
#include <cstddef>
#include <string_view>

namespace ledgora::postal {

struct CountryEntry {
  std::string_view code;
  std::string_view name;
};

extern const CountryEntry kCountryNames[];
extern const size_t kCountryNameCount;

}  // namespace ledgora::postal
