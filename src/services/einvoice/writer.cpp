/*
 * Picks the XML syntax for a Document's format and holds the decisions the writers share, so that
 * prices, rates and VAT IDs follow one rule in both syntaxes.
 */
#include "einvoice/writer.h"

#include <algorithm>

#include "einvoice/writer_shared.h"

namespace ledgora::einvoice {

// At 10 percent off, quantity 2 at -50 gives quantity -2, gross 50, discount 5 and net 45.
LinePrice PriceOf(const Line& line) {
  using decimal::Decimal;
  const bool negative = line.unitPrice.Sign() < 0;
  const Decimal price = line.unitPrice.Abs();
  // Multiplying by 1 × 10^-2 avoids a division and its rounding: 15 percent becomes exactly 0.15.
  const Decimal share = line.discountPercent * Decimal(mpz_class(1), -2);
  LinePrice p;
  p.quantity = negative ? -line.quantity : line.quantity;
  p.discounted = !line.discountPercent.IsZero();
  if (!p.discounted) {
    p.net = price;
    return p;
  }
  p.gross = price;
  p.discount = price * share;
  p.net = price - p.discount;
  return p;
}

bool NeedsDeliverToCountry(const Document& doc) {
  return std::any_of(doc.lines.begin(), doc.lines.end(),
                     [](const Line& l) { return l.category == "K"; });
}

bool ReportsTaxCurrency(const Document& doc) {
  return !doc.taxCurrency.empty() && doc.taxTotalInTaxCurrency.has_value();
}

bool WritesRate(std::string_view category) {
  return category != "O";
}

bool WritesVatIds(const Document& doc) {
  return std::none_of(doc.lines.begin(), doc.lines.end(),
                      [](const Line& l) { return l.category == "O"; });
}

std::string WriteXml(const Document& doc) {
  return SyntaxOf(doc.format) == Syntax::Cii ? WriteCii(doc) : WriteUbl(doc);
}

}  // namespace ledgora::einvoice
