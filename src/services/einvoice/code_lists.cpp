#include "einvoice/identifiers.h"

#include <algorithm>

#include <fmt/format.h>

#include "base/text.h"

namespace ledgora::einvoice {
namespace {

constexpr Code kUnits[] = {
    {"C62", "one (piece)"}, {"H87", "piece"},         {"HUR", "hour"},
    {"MIN", "minute"},      {"DAY", "day"},           {"WEE", "week"},
    {"MON", "month"},       {"ANN", "year"},          {"KGM", "kilogram"},
    {"GRM", "gram"},        {"TNE", "tonne"},         {"MTR", "metre"},
    {"KMT", "kilometre"},   {"MTK", "square metre"},  {"MTQ", "cubic metre"},
    {"LTR", "litre"},       {"KWH", "kilowatt hour"}, {"SET", "set"},
    {"PR", "pair"},         {"E48", "service unit"},  {"LS", "lump sum"},
};

constexpr Code kVatCategories[] = {
    {"S", "standard rate"},
    {"Z", "zero rated goods"},
    {"E", "exempt from VAT"},
    {"AE", "VAT reverse charge"},
    {"K", "intra-community supply of goods and services"},
    {"G", "free export item, VAT not charged"},
    {"O", "services outside scope of tax"},
    {"L", "Canary Islands general indirect tax"},
    {"M", "tax for production, services and importation in Ceuta and Melilla"},
};

constexpr std::string_view kNeedReason[] = {"E", "AE", "K", "G", "O"};

constexpr Code kVatex[] = {
    {"VATEX-EU-AE", "reverse charge"},
    {"VATEX-EU-IC", "intra-community supply"},
    {"VATEX-EU-G", "export outside the EU"},
    {"VATEX-EU-O", "not subject to VAT"},
    {"VATEX-EU-79-C", "exempt under article 79, point c of Council Directive 2006/112/EC"},
    {"VATEX-EU-132", "exempt under article 132 of Council Directive 2006/112/EC"},
    {"VATEX-EU-143", "exempt under article 143 of Council Directive 2006/112/EC"},
    {"VATEX-EU-148", "exempt under article 148 of Council Directive 2006/112/EC"},
    {"VATEX-EU-151", "exempt under article 151 of Council Directive 2006/112/EC"},
    {"VATEX-EU-309", "exempt under article 309 of Council Directive 2006/112/EC"},
    {"VATEX-EU-D", "intra-community acquisition of second-hand means of transport"},
    {"VATEX-EU-F", "intra-community acquisition of second-hand goods"},
    {"VATEX-EU-I", "intra-community acquisition of works of art"},
    {"VATEX-EU-J", "intra-community acquisition of collectors' items and antiques"},
};

tl::unexpected<Error> invalid(std::string message) {
  return Fail(std::move(message), ErrorKind::Invalid);
}

bool isUpperAlnum(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

bool isListed(std::span<const Code> list, std::string_view code) {
  return std::any_of(list.begin(), list.end(), [&](const Code& c) { return c.code == code; });
}

}  // namespace

std::span<const Code> Units() {
  return kUnits;
}

Status CheckUnit(std::string_view code) {
  if (code.empty()) return invalid("the unit is empty");
  if (code.size() < 2 || code.size() > 3 || !std::all_of(code.begin(), code.end(), isUpperAlnum)) {
    return invalid(fmt::format(
        "{} is not a unit code: it is 2 or 3 capital letters or digits, like C62 or HUR",
        text::Quote(code)));
  }
  return Ok();
}

std::span<const Code> VatCategories() {
  return kVatCategories;
}

Status CheckVatCategory(std::string_view code) {
  if (code.empty()) return invalid("the VAT category is empty");
  if (!isListed(kVatCategories, code)) {
    return invalid(fmt::format("{} is not a VAT category: use S, Z, E, AE, K, G, O, L or M",
                               text::Quote(code)));
  }
  return Ok();
}

bool CategoryNeedsExemptionReason(std::string_view code) {
  return std::find(std::begin(kNeedReason), std::end(kNeedReason), code) != std::end(kNeedReason);
}

std::span<const Code> VatexCodes() {
  return kVatex;
}

Result<std::string> CheckVatex(std::string_view text) {
  std::string code = text::ToUpperAscii(text::Trim(text));
  if (code.empty()) return invalid("the exemption reason code is empty");
  auto refuse = [&] {
    return invalid(fmt::format(
        "{} is not an exemption reason code: it reads like VATEX-EU-IC or VATEX-EU-79-C",
        text::Quote(text::Trim(text))));
  };
  constexpr std::string_view kStart = "VATEX-";
  if (!std::string_view(code).starts_with(kStart)) return refuse();
  std::string_view rest = std::string_view(code).substr(kStart.size());
  size_t hyphen = rest.find('-');
  if (hyphen != 2 ||
      !std::all_of(rest.begin(), rest.begin() + 2, [](char c) { return c >= 'A' && c <= 'Z'; })) {
    return refuse();
  }
  // Each part after the area is one or more capitals or digits.
  std::string_view parts = rest.substr(3);
  if (parts.empty() || parts.front() == '-' || parts.back() == '-' ||
      parts.find("--") != std::string_view::npos) {
    return refuse();
  }
  for (char c : parts) {
    if (c != '-' && !isUpperAlnum(c)) return refuse();
  }
  return code;
}

}  // namespace ledgora::einvoice
