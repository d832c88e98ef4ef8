/*
 * Keeps one constant row for each e-invoice format and answers lookups from it. ParseFormat
 * searches the rows by word, the four getters search by enum value through info, and
 * CheckFormatWord builds on ParseFormat.
 */
#include "einvoice/document.h"

#include <fmt/format.h>

#include "base/text.h"

namespace ledgora::einvoice {
namespace {

struct FormatInfo {
  Format format;
  std::string_view word;
  std::string_view label;
  Syntax syntax;
  std::string_view guideline;
};

constexpr FormatInfo kFormats[] = {
    {Format::FacturX, "facturx", "Factur-X PDF", Syntax::Cii, "urn:cen.eu:en16931:2017"},
    {Format::XRechnungCii, "xrechnung-cii", "XRechnung (CII)", Syntax::Cii,
     "urn:cen.eu:en16931:2017#compliant#urn:xeinkauf.de:kosit:xrechnung_3.0"},
    {Format::XRechnungUbl, "xrechnung-ubl", "XRechnung (UBL)", Syntax::Ubl,
     "urn:cen.eu:en16931:2017#compliant#urn:xeinkauf.de:kosit:xrechnung_3.0"},
    {Format::Peppol, "peppol", "Peppol BIS (UBL)", Syntax::Ubl,
     "urn:cen.eu:en16931:2017#compliant#urn:fdc:peppol.eu:2017:poacc:billing:3.0"},
};

// A value that matches no row falls back to the first one, Factur-X, so the returned reference
// always points at a row; reordering kFormats would change that fallback.
const FormatInfo& info(Format format) {
  for (const auto& f : kFormats)
    if (f.format == format) return f;
  return kFormats[0];
}

}  // namespace

std::optional<Format> ParseFormat(std::string_view word) {
  for (const auto& f : kFormats)
    if (f.word == word) return f.format;
  return std::nullopt;
}

Status CheckFormatWord(std::string_view word) {
  if (word.empty() || ParseFormat(word)) return Ok();
  // The words are spelled out by hand here, so a row added to kFormats needs its word added to
  // this sentence too.
  return Fail(fmt::format("{} is not an e-invoice format: use facturx, xrechnung-cii, "
                          "xrechnung-ubl or peppol",
                          text::Quote(word)),
              ErrorKind::Invalid);
}

std::string_view FormatWord(Format format) {
  return info(format).word;
}
std::string_view FormatLabel(Format format) {
  return info(format).label;
}
Syntax SyntaxOf(Format format) {
  return info(format).syntax;
}
std::string_view GuidelineId(Format format) {
  return info(format).guideline;
}

}  // namespace ledgora::einvoice
