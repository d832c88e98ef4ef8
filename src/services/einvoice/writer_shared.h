#pragma once
// What the CII and UBL writers derive the same way from a Document.
#include <string_view>

#include "decimal/decimal.h"
#include "einvoice/document.h"

namespace ledgora::einvoice {

// A line's quantity and price as written. A discount becomes a price
// discount so quantity × net price rounds to the stored net; a negative
// price flips the quantity's sign instead, as prices may not be negative.
struct LinePrice {
  decimal::Decimal quantity;
  decimal::Decimal net;       // BT-146, unrounded
  decimal::Decimal gross;     // BT-148, only when discounted
  decimal::Decimal discount;  // BT-147, only when discounted
  bool discounted = false;
};

LinePrice PriceOf(const Line& line);

// Intra-community supplies need the country delivered to (and XRechnung its
// city and postcode); the goods go to the buyer's address.
bool NeedsDeliverToCountry(const Document& doc);

// The VAT accounting currency goes with its total or not at all.
bool ReportsTaxCurrency(const Document& doc);

// "Not subject to VAT" carries no rate at all.
bool WritesRate(std::string_view category);

// An invoice with lines outside the scope of VAT names no VAT ID of either party.
bool WritesVatIds(const Document& doc);

inline constexpr std::string_view kBillingProcess = "urn:fdc:peppol.eu:2017:poacc:billing:01:1.0";

}  // namespace ledgora::einvoice
