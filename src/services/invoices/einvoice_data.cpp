/*
 * Typed e-invoice fields are checked and converted in separate passes: ValidateEInvoiceFields and
 * ValidateLineCodes only report success or the first failure, and storedFields, storedUnit and
 * storedCategory then clean the raw input again for saving. Exemptions work differently, as
 * CleanExemptions returns the cleaned list that replaceExemptionsTx writes and loadExemptions
 * later reads back. Nothing is kept between calls, so the caller has to run the checks before the
 * conversions.
 */
#include "invoices/einvoice_data.h"

#include <algorithm>

#include <fmt/format.h>

#include "base/limits.h"
#include "base/text.h"
#include "dates/dates.h"
#include "decimal/decimal.h"
#include "einvoice/identifiers.h"

namespace ledgora::invoices {
namespace {

tl::unexpected<Error> invalid(std::string message) {
  return Fail(std::move(message), ErrorKind::Invalid);
}

// Keeps only the message of `e`; the result has the Invalid kind whatever kind the original error
// had.
tl::unexpected<Error> prefixed(std::string_view prefix, const Error& e) {
  return invalid(fmt::format("{}: {}", prefix, e.message));
}

// Text of nothing but white space counts as blank too: "  " gives NULL, while " a b " gives "a b".
std::optional<std::string> blankAsNull(std::string_view s) {
  auto trimmed = text::Trim(s);
  if (trimmed.empty()) return std::nullopt;
  return std::string(trimmed);
}

std::string cleanCurrency(std::string_view code) {
  return text::ToUpperAscii(text::Trim(code));
}

// Accepts capitals only, so the code has to go through cleanCurrency first: " eur" passes as
// "EUR". It tests the shape, not whether such a currency exists.
bool isThreeLetters(std::string_view code) {
  return code.size() == 3 &&
         std::all_of(code.begin(), code.end(), [](char c) { return c >= 'A' && c <= 'Z'; });
}

// Blank passes because the dates are optional. The wrapped parse error is rebuilt through
// invalid() so that it carries the Invalid kind.
Status checkDate(std::string_view typed, std::string_view what) {
  if (text::Trim(typed).empty()) return Ok();
  if (auto d = dates::ParseAccountingDate(text::Trim(typed)); !d) {
    return invalid(Wrap(fmt::format("invalid {}", what), d.error()).message);
  }
  return Ok();
}

Status checkPeriod(const CreateInput& in) {
  TRY(checkDate(in.deliveryDate, "delivery date"));
  TRY(checkDate(in.periodStart, "service period start"));
  TRY(checkDate(in.periodEnd, "service period end"));
  auto start = text::Trim(in.periodStart);
  auto end = text::Trim(in.periodEnd);
  // True when exactly one of the two is filled in. With both blank, this test and the next one let
  // the period through.
  if (start.empty() != end.empty()) {
    return invalid("a service period needs both a start and an end date");
  }
  // Compares text, not parsed dates, which relies on year-first dates of fixed width: "2024-03-31"
  // sorts before "2024-04-01". A period that starts and ends on the same day is allowed.
  if (end < start) return invalid("the service period cannot end before it starts");
  return Ok();
}

Status checkTaxCurrency(const CreateInput& in) {
  const auto code = cleanCurrency(in.taxCurrencyCode);
  const auto rate = text::Trim(in.taxExchangeRate);
  if (code.empty() && rate.empty()) return Ok();
  // Has to come before decimal::Parse, which reads empty text as zero and would lead to the wrong
  // message.
  if (rate.empty()) {
    return invalid("enter the exchange rate to the tax currency too, or leave both empty");
  }
  if (code.empty()) {
    return invalid("enter the tax currency the exchange rate converts to, or leave both empty");
  }
  if (!isThreeLetters(code)) return invalid("tax currency code must be a 3-letter ISO code");
  // Both codes are cleaned before comparing, so "eur" against "EUR " still counts as the same
  // currency.
  if (code == cleanCurrency(in.currencyCode)) {
    return invalid(
        "the tax currency is the invoice's own currency — leave the tax currency and exchange "
        "rate empty");
  }
  auto value = decimal::Parse(rate);
  if (!value) {
    return invalid(fmt::format("exchange rate {} is not a valid number", text::Quote(rate)));
  }
  if (value->Sign() <= 0) return invalid("the exchange rate must be more than 0");
  if (!decimal::WithinInputPrecision(*value)) {
    return invalid(limits::TooManyDigitsMessage("exchange rate"));
  }
  return Ok();
}

// Trims first and checks the trimmed copy, so the value that passes is the value returned.
// `prefix` tells the user which exemption in the list a message is about.
Result<VatExemption> cleanExemption(const std::string& prefix, const VatExemption& e) {
  VatExemption out{std::string(text::Trim(e.category)), "", text::TrimCopy(e.reasonText)};
  if (out.category.empty()) return invalid(prefix + ": choose its VAT category");
  if (auto known = einvoice::CheckVatCategory(out.category); !known) {
    return prefixed(prefix, known.error());
  }
  // Asked only once the category is known to exist, so an unknown code gets its own message
  // instead of this one.
  if (!einvoice::CategoryNeedsExemptionReason(out.category)) {
    return invalid(fmt::format("{}: category {} charges VAT, so it takes no exemption reason",
                               prefix, text::Quote(out.category)));
  }
  if (!text::Trim(e.reasonCode).empty()) {
    auto code = einvoice::CheckVatex(e.reasonCode);
    if (!code) return prefixed(prefix, code.error());
    // Takes the form CheckVatex answers with, not the typed text.
    out.reasonCode = std::move(*code);
  }
  if (out.reasonCode.empty() && out.reasonText.empty()) {
    return invalid(fmt::format("{}: give a reason code or a reason text for category {}", prefix,
                               text::Quote(out.category)));
  }
  TRY(limits::CheckLength(prefix + ": reason text", out.reasonText, limits::kDescription));
  return out;
}

}  // namespace

Status ValidateEInvoiceFields(const CreateInput& in) {
  TRY(limits::CheckLength("buyer reference", text::Trim(in.buyerReference), limits::kShortText));
  TRY(limits::CheckLength("order reference", text::Trim(in.orderReference), limits::kShortText));
  TRY(checkPeriod(in));
  return checkTaxCurrency(in);
}

Result<std::vector<VatExemption>> CleanExemptions(const std::vector<VatExemption>& exemptions) {
  std::vector<VatExemption> out;
  out.reserve(exemptions.size());
  // The first failing entry ends the whole call, and messages count from 1, so index 0 is reported
  // as "VAT exemption 1".
  for (size_t i = 0; i < exemptions.size(); ++i) {
    const auto prefix = fmt::format("VAT exemption {}", i + 1);
    auto e = TRY(cleanExemption(prefix, exemptions[i]));
    // Looks through the entries already cleaned, so "E" followed by " E " is a duplicate, reported
    // against the second one.
    auto same = [&](const VatExemption& o) { return o.category == e.category; };
    if (std::any_of(out.begin(), out.end(), same)) {
      return invalid(fmt::format("{}: category {} already has an exemption reason — keep one",
                                 prefix, text::Quote(e.category)));
    }
    out.push_back(std::move(e));
  }
  return out;
}

Status ValidateLineCodes(int n, std::string_view unitCode, std::string_view vatCategory) {
  const auto prefix = fmt::format("line {}", n);
  // Checks the unit as it would be stored, so a blank one is tested as the default unit. A blank
  // category is stored as NULL and skips its check.
  if (auto unit = einvoice::CheckUnit(storedUnit(unitCode)); !unit) {
    return prefixed(prefix, unit.error());
  }
  if (auto category = storedCategory(vatCategory)) {
    if (auto known = einvoice::CheckVatCategory(*category); !known) {
      return prefixed(prefix, known.error());
    }
  }
  return Ok();
}

std::string storedUnit(std::string_view unitCode) {
  auto trimmed = text::Trim(unitCode);
  return std::string(trimmed.empty() ? einvoice::kDefaultUnit : trimmed);
}

std::optional<std::string> storedCategory(std::string_view vatCategory) {
  return blankAsNull(vatCategory);
}

StoredFields storedFields(const CreateInput& in) {
  // Filled by position, so the order must follow the members of StoredFields. The closing nullopt
  // is the exchange rate, set below.
  StoredFields s{blankAsNull(in.buyerReference),
                 blankAsNull(in.orderReference),
                 blankAsNull(in.deliveryDate),
                 blankAsNull(in.periodStart),
                 blankAsNull(in.periodEnd),
                 blankAsNull(cleanCurrency(in.taxCurrencyCode)),
                 std::nullopt};
  // Parsing takes empty text as zero, which is no rate at all here.
  const auto typedRate = text::Trim(in.taxExchangeRate);
  // A rate that does not parse is stored as NULL without an error, so ValidateEInvoiceFields must
  // have accepted the input beforehand.
  if (auto rate = decimal::Parse(typedRate); rate && !typedRate.empty()) {
    s.taxExchangeRate = rate->String();
  }
  return s;
}

Status replaceExemptionsTx(db::Tx& tx, const ExemptionTable& where, int64_t ownerId,
                           const std::vector<VatExemption>& exemptions) {
  // Deleting first means an empty list simply clears the owner's rows. If a later insert fails,
  // the deletion has already happened within `tx`, and undoing it is left to the caller's
  // transaction.
  TRY_WRAP(
      tx->Exec(fmt::format("DELETE FROM {} WHERE {} = ?", where.table, where.ownerColumn), ownerId),
      "clear VAT exemptions");
  // Table and column names cannot be bound as SQL parameters, so they are formatted in from the
  // ExemptionTable constants, while the id and the typed values are bound.
  const auto insert =
      fmt::format("INSERT INTO {} ({}, category, reason_code, reason_text) VALUES (?, ?, ?, ?)",
                  where.table, where.ownerColumn);
  for (const auto& e : exemptions) {
    TRY_WRAP(
        tx->Exec(insert, ownerId, e.category, blankAsNull(e.reasonCode), blankAsNull(e.reasonText)),
        "write VAT exemption");
  }
  return Ok();
}

Result<std::vector<VatExemption>> loadExemptions(db::Conn& conn, const ExemptionTable& where,
                                                 int64_t ownerId) {
  // Rows are inserted one by one in list order and get rising rowids, so sorting by rowid restores
  // that order.
  auto stmt = TRY_WRAP(conn.Query(fmt::format("SELECT category, reason_code, reason_text FROM {} "
                                              "WHERE {} = ? ORDER BY rowid",
                                              where.table, where.ownerColumn),
                                  ownerId),
                       "query VAT exemptions");
  std::vector<VatExemption> out;
  while (TRY_WRAP(stmt.Step(), "iterate VAT exemptions")) {
    out.push_back(VatExemption{stmt.Text(0), stmt.Text(1), stmt.Text(2)});
  }
  return out;
}

}  // namespace ledgora::invoices
