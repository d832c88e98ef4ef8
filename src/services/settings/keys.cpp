/*
 * Holds the vocabulary of setting keys, with the label, fallback, validator and length limit of
 * each, and checks values against it. ValidateValue looks a key up with FindKey, runs the row's
 * validator if it has one, then applies the length limit. Validators only judge: they return a
 * Status and never change the value, so bringing text into its normal form is up to the caller
 * before it writes. The validators share a few helpers for number ranges, word lists and
 * identifiers that may be blank. They stand above the table because its rows point to them.
 */
#include "settings/keys.h"

#include <fmt/format.h>

#include "base/limits.h"
#include "base/text.h"
#include "base/url.h"
#include "einvoice/document.h"
#include "einvoice/identifiers.h"
#include "mailbox/mailbox.h"

namespace ledgora::settings {
namespace {

// Both bounds are inclusive, and text that does not parse gets the same message as a number out of
// range. Spaces are trimmed for the parse only: " 12 " passes as 12 but is stored with its spaces,
// so readers have to trim again, as storedWhole does.
Status wholeInRange(std::string_view value, long long lo, long long hi, const char* message) {
  auto n = text::ParseInt(text::Trim(value));
  if (!n || *n < lo || *n > hi) return Fail(message, ErrorKind::Invalid);
  return Ok();
}

// The match is exact, with no trimming and no folding of case, so "True" is refused where "true"
// is allowed. The message is an owned string because numberFormat builds its own at run time.
Status oneOf(std::string_view value, std::initializer_list<std::string_view> allowed,
             std::string message) {
  for (auto a : allowed)
    if (value == a) return Ok();
  return Fail(std::move(message), ErrorKind::Invalid);
}

Status nextNumber(std::string_view v) {
  // INT64_MAX leaves the top open to whatever fits the integer; only zero, negatives and text that
  // is no number are refused.
  return wholeInRange(v, 1, INT64_MAX, "next invoice number must be a whole number, 1 or greater");
}
Status nextCreditNoteNumber(std::string_view v) {
  return wholeInRange(v, 1, INT64_MAX,
                      "next credit note number must be a whole number, 1 or greater");
}
// Used by the invoice and the credit note padding alike, so both get this sentence.
// SaveInvoiceNumberConfig repeats the range 1 to 10 and has to change along with it.
Status padding(std::string_view v) {
  return wholeInRange(v, 1, 10, "padding must be between 1 and 10");
}
Status paymentDays(std::string_view v) {
  return wholeInRange(v, 0, 365, "default payment days must be between 0 and 365");
}
Status dateFormat(std::string_view v) {
  return oneOf(v, {"DD/MM/YYYY", "MM/DD/YYYY", "YYYY-MM-DD"},
               "date format must be YYYY-MM-DD, DD/MM/YYYY, or MM/DD/YYYY");
}
Status currency(std::string_view v) {
  if (text::Trim(v).size() != 3) {
    return Fail("default currency must be a 3-letter ISO code", ErrorKind::Invalid);
  }
  return Ok();
}
Status numberFormat(std::string_view v) {
  return oneOf(
      v, {"1 234,56", "1,234.56", "1.234,56"},
      fmt::format("number format must be {}, {}, or {}", "1,234.56", "1.234,56", "1 234,56"));
}
Status updateCheck(std::string_view v) {
  return oneOf(v, {"true", "false"}, "update check setting must be true or false");
}
Status paymentCode(std::string_view v) {
  return oneOf(v, {"true", "false"}, "payment QR code setting must be true or false");
}
Status lockOnceSent(std::string_view v) {
  return oneOf(v, {"true", "false"}, "the lock on sent invoices must be true or false");
}
Status accentColor(std::string_view v) {
  // Empty passes because GetBrand puts the default accent in its place. Only truly empty text
  // does: a value of spaces trims to nothing, fails IsHexColor and is refused.
  if (v.empty() || IsHexColor(text::Trim(v))) return Ok();
  return Fail("accent colour must be a hex like #5b48cc", ErrorKind::Invalid);
}
// Checked on every write, not only by the company form: the link becomes a
// button in every invoice PDF and a line of every invoice e-mail.
Status paymentLink(std::string_view v) {
  auto link = text::Trim(v);
  // A blank link means that no link is offered. PayNowLink applies the same IsWebLink test again
  // when the link is used.
  if (link.empty() || url::IsWebLink(link)) return Ok();
  return Fail("payment link must be a full URL starting with https://", ErrorKind::Invalid);
}
Status logoSize(std::string_view v) {
  return oneOf(v, {"small", "medium", "large"}, "logo size must be small, medium or large");
}

// The e-invoice identifiers may stay empty until e-invoices are used; the
// checks' own sentences say what to fix.
template <typename Checked>
Status emptyOr(std::string_view v, Checked check) {
  auto value = text::Trim(v);
  if (value.empty()) return Ok();
  // The check gets the trimmed text. On success its result is dropped, since only the verdict
  // counts here; on failure its error is passed on unchanged, so the user reads the check's own
  // sentence.
  auto checked = check(value);
  if (!checked) return tl::unexpected(checked.error());
  return Ok();
}
Status country(std::string_view v) {
  return emptyOr(v, einvoice::CheckCountry);
}
Status vatId(std::string_view v) {
  return emptyOr(v, einvoice::CheckVatId);
}
Status iban(std::string_view v) {
  return emptyOr(v, einvoice::CheckIban);
}
Status bic(std::string_view v) {
  return emptyOr(v, einvoice::CheckBic);
}
Status einvoiceFormat(std::string_view v) {
  // Unlike the identifiers, this skips emptyOr: the word goes to the check untrimmed, and an empty
  // one is for the check to judge.
  return einvoice::CheckFormatWord(v);
}
Status endpointScheme(std::string_view v) {
  return emptyOr(v, einvoice::CheckEndpointScheme);
}
Status contactEmail(std::string_view v) {
  if (text::Trim(v).empty() || mailbox::Parse(text::Trim(v))) return Ok();
  return Fail("contact email doesn't look like an e-mail address", ErrorKind::Invalid);
}

using limits::kDescription, limits::kLongText, limits::kShortText;

// A fallback is what GetTx returns while the key has no row, and it does not pass the validator
// first. Some fallbacks are repeated in settings.cpp, such as "USD" in SaveRegional and the
// padding of 4 in GetInvoiceNumberConfig, so change them together. A null validator leaves the
// length limit as the only check, and a null label makes Label show the key itself.
constexpr KeyInfo kKeys[] = {
    {"COMPANY_NAME", "Business name", "", nullptr, "business name", kShortText},
    {"COMPANY_EMAIL", "Business email", "", nullptr, "business email", kShortText},
    {"COMPANY_PHONE", "Business phone", "", nullptr, "business phone", kShortText},
    {"COMPANY_ADDRESS", "Business address", "", nullptr, "business address", kLongText},
    {"COMPANY_WEBSITE", "Business website", "", nullptr, "business website", kDescription},
    {"COMPANY_TAX_ID", "Tax ID", "", nullptr, "tax ID", kShortText},
    {"COMPANY_STREET", "Street", "", nullptr, "street", kShortText},
    {"COMPANY_ADDRESS_LINE2", "Address line 2", "", nullptr, "address line 2", kShortText},
    {"COMPANY_POSTCODE", "Postcode", "", nullptr, "postcode", kShortText},
    {"COMPANY_CITY", "City", "", nullptr, "city", kShortText},
    {"COMPANY_SUBDIVISION", "Region", "", nullptr, "region", kShortText},
    {"COMPANY_COUNTRY", "Country", "", country, "country", kShortText},
    {"COMPANY_VAT_ID", "VAT ID", "", vatId, "VAT ID", kShortText},
    {"BANK_IBAN", "IBAN", "", iban, "IBAN", kShortText},
    {"BANK_BIC", "BIC", "", bic, "BIC", kShortText},
    {"BANK_ACCOUNT_HOLDER", "Account holder", "", nullptr, "account holder", kShortText},
    {"COMPANY_LOGO_PATH", "Logo", "", nullptr, "logo path", kDescription},
    {"COMPANY_PAYMENT_DETAILS", "Payment details", "", nullptr, "payment details", kLongText},
    {"COMPANY_PAYMENT_LINK_URL", "Pay Now link", "", paymentLink, "Pay Now link", kDescription},
    {"EINVOICE_DEFAULT_FORMAT", "Default e-invoice format", "", einvoiceFormat,
     "default e-invoice format", kShortText},
    {"EINVOICE_CONTACT_NAME", "Contact name", "", nullptr, "contact name", kShortText},
    {"EINVOICE_CONTACT_PHONE", "Contact phone", "", nullptr, "contact phone", kShortText},
    {"EINVOICE_CONTACT_EMAIL", "Contact email", "", contactEmail, "contact email", kShortText},
    {"EINVOICE_ENDPOINT_SCHEME", "Electronic address scheme", "", endpointScheme,
     "electronic address scheme", kShortText},
    {"EINVOICE_ENDPOINT_ID", "Electronic address", "", nullptr, "electronic address", kShortText},
    {"REGIONAL_DATE_FORMAT", "Date format", "YYYY-MM-DD", dateFormat, "date format", kShortText},
    {"REGIONAL_DEFAULT_CURRENCY", "Default currency", "USD", currency, "default currency",
     kShortText},
    {"REGIONAL_NUMBER_FORMAT", "Number format", "1,234.56", numberFormat, "number format",
     kShortText},
    {"INVOICE_NUMBER_PREFIX", "Invoice number prefix", "INV-", nullptr, "invoice number prefix",
     kShortText},
    {"INVOICE_NUMBER_NEXT", "Next invoice number", "1", nextNumber, "next invoice number",
     kShortText},
    {"INVOICE_NUMBER_PADDING", "Invoice number padding", "4", padding, "padding", kShortText},
    {"CREDIT_NOTE_NUMBER_PREFIX", "Credit note number prefix", "CN-", nullptr,
     "credit note number prefix", kShortText},
    {"CREDIT_NOTE_NUMBER_NEXT", "Next credit note number", "1", nextCreditNoteNumber,
     "next credit note number", kShortText},
    {"CREDIT_NOTE_NUMBER_PADDING", "Credit note number padding", "4", padding, "padding",
     kShortText},
    {"INVOICE_FOOTER_TEXT", "Invoice footer", "", nullptr, "invoice footer", kLongText},
    {"INVOICE_DEFAULT_PAYMENT_TERMS_DAYS", "Default payment terms", "14", paymentDays,
     "default payment days", kShortText},
    {"BRAND_ACCENT_COLOR", "Accent colour", "#5b48cc", accentColor, "accent colour", kShortText},
    {"BRAND_LOGO_SIZE", "Logo size", "small", logoSize, "logo size", kShortText},
    {"INVOICE_EPC_QR", "Payment QR code", "true", paymentCode, "payment QR code", kShortText},
    {"INVOICES_LOCK_ONCE_SENT", "Lock invoices once sent", "false", lockOnceSent,
     "lock invoices once sent", kShortText},
    {"UPDATE_CHECK_ENABLED", "Update check", "true", updateCheck, "update check", kShortText},
    {"ONBOARDING_COMPLETED_AT", "Setup", "", nullptr, "setup time", kShortText},
    {"BACKUP_FOLDER", "Backup folder", "", nullptr, "backup folder", kDescription},
    {"BACKUP_SCHEDULE", "Backup schedule", "", nullptr, "backup schedule", kShortText},
    {"BACKUP_RETAIN_COUNT", "Backups to keep", "", nullptr, "backups to keep", kShortText},
    {"BACKUP_LAST_RUN_AT", nullptr, "", nullptr, "last backup time", kShortText},
    {"BACKUP_LAST_VERIFIED_AT", nullptr, "", nullptr, "last verified backup time", kShortText},
    {"EMAIL_SMTP_HOST", "SMTP host", "", nullptr, "SMTP host", kShortText},
    {"EMAIL_SMTP_PORT", "SMTP port", "", nullptr, "SMTP port", kShortText},
    {"EMAIL_SMTP_USERNAME", "SMTP username", "", nullptr, "SMTP username", kShortText},
    {"EMAIL_SMTP_ENCRYPTION", "SMTP encryption", "", nullptr, "SMTP encryption", kShortText},
    {"EMAIL_FROM_NAME", "From name", "", nullptr, "from name", kShortText},
    {"EMAIL_FROM_EMAIL", "From address", "", nullptr, "from address", kShortText},
};

}  // namespace

const KeyInfo* FindKey(std::string_view key) {
  // A plain scan that compares text, not pointers; the first match wins, so a second row for the
  // same key would never be found. The pointer returned stays valid for the whole run, as the
  // table is static.
  for (const auto& k : kKeys)
    if (key == k.key) return &k;
  return nullptr;
}

Status ValidateValue(std::string_view key, std::string_view value) {
  const auto* info = FindKey(key);
  // An unknown key is not an error: its value only has to fit the long text limit, and the key
  // stands in for the field name in the message.
  if (!info) return limits::CheckLength(key, value, limits::kLongText);
  // The validator goes first, so a value that is both malformed and too long is refused with the
  // more specific sentence. The length is then taken of the value as given, surrounding spaces
  // included.
  if (info->validate) TRY(info->validate(value));
  return limits::CheckLength(info->field, value, info->maxLength);
}

// SetMany and logChanges both ask this and must get the same answer: SetMany records no old value
// for an unlogged key, and logChanges would throw on looking one up.
bool IsUnlogged(std::string_view key) {
  return key == "BACKUP_LAST_RUN_AT" || key == "BACKUP_LAST_VERIFIED_AT";
}

bool IsHexColor(std::string_view v) {
  // Seven characters are the # and six digits, so "#5b48cc" passes and the short form "#abc" does
  // not. Testing the size first also keeps v[0] within bounds for empty text.
  if (v.size() != 7 || v[0] != '#') return false;
  for (char c : v.substr(1)) {
    bool hex = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
    if (!hex) return false;
  }
  return true;
}

}  // namespace ledgora::settings
