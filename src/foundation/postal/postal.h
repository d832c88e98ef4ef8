#pragma once
// A postal address as printed on documents. The structured fields print
// when any of them is filled; otherwise the older free-text address prints
// exactly as it was typed. The free text is never split into fields.
#include <string>
#include <string_view>

namespace ledgora::postal {

struct Address {
  std::string street;
  std::string line2;
  std::string postcode;
  std::string city;
  std::string subdivision;  // region, state or province
  std::string country;      // ISO 3166-1 alpha-2
};

bool IsStructured(const Address& address);

// The English short name of an ISO 3166-1 alpha-2 code ("DE" → "Germany"),
// or the code itself when it is not one.
std::string CountryName(std::string_view code);

// The block to print, one line per line: street, line 2, "postcode city",
// region and country name, blank ones left out; or `freeText` unchanged
// when no structured field is filled.
std::string PrintedText(const Address& address, std::string_view freeText);

}  // namespace ledgora::postal
