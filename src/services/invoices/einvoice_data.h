#pragma once
// What an invoice carries for an e-invoice beyond the printed one: the
// checks of what a person typed, the stored form, and the exemption rows
// invoices and recurring templates both keep. None of it is required, so
// an invoice that leaves it all empty saves exactly as before.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "db/db.h"
#include "invoices/records.h"

namespace ledgora::invoices {

// References, the delivery date or period, and the tax currency with its
// rate.
Status ValidateEInvoiceFields(const CreateInput& in);

// The exemptions as stored (codes trimmed, reason codes in capitals), once
// every one names a category that needs a reason, no category twice, and
// a code or a text.
Result<std::vector<VatExemption>> CleanExemptions(const std::vector<VatExemption>& exemptions);

// A line's unit and category as stored: an empty unit is "C62", an empty
// category is NULL. `lineNumber` prefixes the message.
Status ValidateLineCodes(int lineNumber, std::string_view unitCode, std::string_view vatCategory);
std::string storedUnit(std::string_view unitCode);
std::optional<std::string> storedCategory(std::string_view vatCategory);

// The invoice columns from buyer_reference to tax_exchange_rate, in that
// order, as stored: blank as NULL, codes trimmed, the rate canonical.
struct StoredFields {
  std::optional<std::string> buyerReference, orderReference, deliveryDate, periodStart, periodEnd,
      taxCurrencyCode, taxExchangeRate;
};
StoredFields storedFields(const CreateInput& in);

// Where one kind of owner keeps its exemptions.
struct ExemptionTable {
  const char* table;
  const char* ownerColumn;
};
inline constexpr ExemptionTable kInvoiceExemptions{"invoice_vat_exemptions", "invoice_id"};
inline constexpr ExemptionTable kTemplateExemptions{"recurring_template_vat_exemptions",
                                                    "template_id"};

// Replaces the owner's exemptions inside the caller's transaction; callers
// pass what CleanExemptions answered.
Status replaceExemptionsTx(db::Tx& tx, const ExemptionTable& where, int64_t ownerId,
                           const std::vector<VatExemption>& exemptions);
// In the order they were given.
Result<std::vector<VatExemption>> loadExemptions(db::Conn& conn, const ExemptionTable& where,
                                                 int64_t ownerId);

}  // namespace ledgora::invoices
