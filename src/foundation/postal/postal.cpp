/*
 * Builds an address block for printing: a single field that is not blank makes the block come from
 * the fields alone, and otherwise the free text is returned untouched.
 */
#include "postal/postal.h"

#include <algorithm>
#include <initializer_list>

#include "base/text.h"
#include "postal/country_names.h"

namespace ledgora::postal {

bool IsStructured(const Address& a) {
  for (const auto* field :
       {&a.street, &a.line2, &a.postcode, &a.city, &a.subdivision, &a.country}) {
    if (!text::Trim(*field).empty()) return true;
  }
  return false;
}

std::string CountryName(std::string_view code) {
  const auto* end = kCountryNames + kCountryNameCount;
  const auto* found =
      std::lower_bound(kCountryNames, end, code,
                       [](const CountryEntry& c, std::string_view k) { return c.code < k; });
  // The binary search gives the first code not below the wanted one, which may be a neighbour or
  // the end, so both are ruled out.
  if (found != end && found->code == code) return std::string(found->name);
  return std::string(code);
}

std::string PrintedText(const Address& a, std::string_view freeText) {
  if (!IsStructured(a)) return std::string(freeText);
  std::string town = text::TrimCopy(a.postcode);
  auto city = text::Trim(a.city);
  // The space needs both parts: "10115" and "Berlin" give "10115 Berlin", a city alone just
  // "Berlin".
  if (!town.empty() && !city.empty()) town += ' ';
  town += city;
  auto country = text::Trim(a.country);
  const std::string lines[] = {text::TrimCopy(a.street), text::TrimCopy(a.line2), town,
                               text::TrimCopy(a.subdivision),
                               country.empty() ? "" : CountryName(text::ToUpperAscii(country))};
  std::string out;
  for (const auto& line : lines) {
    if (line.empty()) continue;
    if (!out.empty()) out += '\n';
    out += line;
  }
  return out;
}

}  // namespace ledgora::postal
