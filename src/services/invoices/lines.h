#pragma once
// Invoice lines: the checks a line set must pass, the rounding of each
// line's figures, and the invoice totals kept as sums of those figures.
#include <cstdint>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "db/db.h"
#include "decimal/decimal.h"
#include "invoices/records.h"

namespace ledgora::invoices {

// Bounds every quantity, unit price, line total, invoice total and payment
// by absolute value.
const decimal::Decimal& MoneyLimit();
inline constexpr const char* kMoneyLimitText = "999999999999.99";

struct LineFigures {
  decimal::Decimal subtotal, tax, total;
};

// Subtotal and tax rounded to cents, halves away from zero; the tax is
// taken from the rounded subtotal.
LineFigures lineFigures(const decimal::Decimal& quantity, const decimal::Decimal& unitPrice,
                        const decimal::Decimal& discountPercent,
                        const decimal::Decimal& taxRatePercent);
decimal::Decimal lineTotal(const decimal::Decimal& quantity, const decimal::Decimal& unitPrice,
                           const decimal::Decimal& discountPercent,
                           const decimal::Decimal& taxRatePercent);
// The line total, or zero when any of its numbers does not parse.
decimal::Decimal parsedLineTotal(const LineInput& line);

// A numeric field as typed: surrounding space removed, blank meaning 0.
Result<decimal::Decimal> readNumber(std::string_view text);

// lineNumber counts from 1 and prefixes every message.
Status ValidateLine(int lineNumber, std::string_view description, std::string_view quantity,
                    std::string_view unitPrice, std::string_view discountPercent,
                    std::string_view taxRatePercent);
// Every line, then their sum; an empty set passes.
Status ValidateLineSet(const std::vector<LineInput>& lines);

// Writes the lines at positions 0, 1, … inside the caller's transaction.
// Callers run ValidateLineSet first.
Status insertLines(db::Tx& tx, int64_t invoiceId, const std::vector<LineInput>& lines);
// Rewrites the stored totals, amount paid, amounts credited and refunded
// and the balance from the lines, payments and issued credit notes; status
// is left to the automatic rule.
Status recomputeTotals(db::Tx& tx, int64_t invoiceId);

}  // namespace ledgora::invoices
