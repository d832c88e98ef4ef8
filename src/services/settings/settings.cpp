/*
 * Reads and writes the settings table, and turns its text values into typed records and back.
 * Reads go through GetTx, which gives the stored text or, when the key has no row, the fallback
 * from the key vocabulary. Writes all end in SetMany, which validates every value, then stores the
 * batch and its activity entry in one transaction. The Save methods bring their input into normal
 * form first, and the Get methods tolerate stored text that no longer parses. Readiness and
 * onboarding are worked out from the same stored values.
 */
#include "settings/settings.h"

#include <algorithm>

#include <fmt/format.h>

#include "base/text.h"
#include "base/url.h"
#include "dates/dates.h"
#include "einvoice/identifiers.h"
#include "settings/keys.h"

namespace ledgora::settings {
namespace {

// Each key that GetCompany picks out must be listed here. One left out would not raise an error:
// indexing the map would quietly give an empty string. The order is free, since values are looked
// up by key.
const std::vector<std::string> kCompanyKeys = {"COMPANY_NAME",
                                               "COMPANY_EMAIL",
                                               "COMPANY_PHONE",
                                               "COMPANY_ADDRESS",
                                               "COMPANY_WEBSITE",
                                               "COMPANY_TAX_ID",
                                               "COMPANY_LOGO_PATH",
                                               "COMPANY_PAYMENT_DETAILS",
                                               "COMPANY_PAYMENT_LINK_URL",
                                               "COMPANY_STREET",
                                               "COMPANY_ADDRESS_LINE2",
                                               "COMPANY_POSTCODE",
                                               "COMPANY_CITY",
                                               "COMPANY_SUBDIVISION",
                                               "COMPANY_COUNTRY",
                                               "COMPANY_VAT_ID",
                                               "BANK_IBAN",
                                               "BANK_BIC",
                                               "BANK_ACCOUNT_HOLDER"};
const std::vector<std::string> kEinvoiceKeys = {
    "EINVOICE_DEFAULT_FORMAT", "EINVOICE_CONTACT_NAME",    "EINVOICE_CONTACT_PHONE",
    "EINVOICE_CONTACT_EMAIL",  "EINVOICE_ENDPOINT_SCHEME", "EINVOICE_ENDPOINT_ID"};
const std::vector<std::string> kRegionalKeys = {"REGIONAL_DATE_FORMAT", "REGIONAL_DEFAULT_CURRENCY",
                                                "REGIONAL_NUMBER_FORMAT"};
const std::vector<std::string> kNumberingKeys = {"INVOICE_NUMBER_PREFIX",
                                                 "INVOICE_NUMBER_NEXT",
                                                 "INVOICE_NUMBER_PADDING",
                                                 "INVOICE_FOOTER_TEXT",
                                                 "INVOICE_DEFAULT_PAYMENT_TERMS_DAYS",
                                                 "INVOICE_EPC_QR",
                                                 "INVOICES_LOCK_ONCE_SENT",
                                                 "CREDIT_NOTE_NUMBER_PREFIX",
                                                 "CREDIT_NOTE_NUMBER_NEXT",
                                                 "CREDIT_NOTE_NUMBER_PADDING"};

// The stored value, or nothing when the key has no row.
Result<std::optional<std::string>> readStored(db::Conn& conn, const std::string& key) {
  // Names the key in the error, so a failure among many reads can be traced to its setting.
  auto wrap = [&](const Error& e) {
    return Wrap(fmt::format("read setting {}", text::Quote(key)), e);
  };
  auto stmt = conn.Query("SELECT value FROM settings WHERE key = ?", key);
  if (!stmt) return tl::unexpected(wrap(stmt.error()));
  auto row = stmt->Step();
  if (!row) return tl::unexpected(wrap(row.error()));
  // The two tests differ: a failed step was an error above, while a step without a row means the
  // key was never stored. A row holding empty text still counts as stored, which keeps the
  // fallback from replacing a value cleared on purpose.
  if (!*row) return std::optional<std::string>();
  return std::optional<std::string>(stmt->Text(0));
}

std::string summaryFor(std::vector<std::string> labels) {
  // Sorting makes the sentence independent of the order in which the changes were collected, and
  // decides which labels are named when some are cut.
  std::sort(labels.begin(), labels.end());
  if (labels.size() < 5) {
    std::string joined;
    for (size_t i = 0; i < labels.size(); ++i) joined += (i ? ", " : "") + labels[i];
    return "Settings updated: " + joined;
  }
  // Reached with five labels or more: four are named and the rest counted, so seven changes end in
  // "and 3 more".
  return fmt::format("Settings updated: {}, {}, {}, {} and {} more", labels[0], labels[1],
                     labels[2], labels[3], labels.size() - 4);
}

// Writes one activity entry for the whole batch, holding only the keys whose text really changed.
// It runs on the caller's transaction, so the entry and the settings are committed together or not
// at all.
Status logChanges(db::Tx& tx, const activity::Service* trail, const Values& before,
                  const Values& after) {
  json::Json beforeJson = json::Json::object(), afterJson = json::Json::object();
  std::vector<std::string> labels;
  for (const auto& [key, value] : after) {
    if (IsUnlogged(key)) continue;
    // SetMany has filled in an old value for each logged key, so at() finds it. A key without a
    // row counts as "": storing "small" there for the first time is logged as a change even though
    // "small" was already its fallback.
    const auto& old = before.at(key);
    if (old == value) continue;
    beforeJson[key] = old;
    afterJson[key] = value;
    labels.push_back(Label(key));
  }
  // Saving a form without changing anything leaves no entry in the log.
  if (labels.empty()) return Ok();
  return activity::logTx(
      tx, trail,
      {"settings", std::nullopt, "update", summaryFor(std::move(labels)), beforeJson, afterJson});
}

// The checked identifier in its normal form (no spaces, capitals), or the
// text as typed so that the key's own check refuses it with its sentence.
template <typename Check>
std::string normalised(const std::string& typed, Check check) {
  auto trimmed = text::TrimCopy(typed);
  if (trimmed.empty()) return trimmed;
  auto checked = check(trimmed);
  // A failure cannot be reported from here, as the result is a plain string. Handing back the
  // typed text lets ValidateValue run the same check inside SetMany and stop the save with its
  // error.
  return checked ? *checked : typed;
}

// Whole number from a stored value, or the fallback when unreadable or
// outside what the value may be.
int64_t storedWhole(const std::string& value, int64_t fallback, int64_t min) {
  auto n = text::ParseInt(text::Trim(value));
  // With fallback 4 and min 1, "6" gives 6, while "0" and "abc" both give 4. There is no upper
  // limit here; the write side enforces that.
  return n && *n >= min ? *n : fallback;
}

}  // namespace

std::string Label(const std::string& key) {
  const auto* info = FindKey(key);
  // Falls back to the raw key both for keys outside the vocabulary and for entries without a
  // label.
  return info && info->label ? info->label : key;
}

// Works on a connection the caller already holds, so it can also be used inside a transaction. A
// key that is neither stored nor in the vocabulary reads as empty text, not as an error.
Result<std::string> GetTx(db::Conn& conn, const std::string& key) {
  auto stored = TRY(readStored(conn, key));
  if (stored) return *stored;
  const auto* info = FindKey(key);
  return std::string(info ? info->fallback : "");
}

Result<std::string> Service::Get(const std::string& key) const {
  return db->Read([&](db::Conn& conn) { return GetTx(conn, key); });
}

Result<Values> Service::GetMany(const std::vector<std::string>& keys) const {
  Values out;
  // Every key is a read of its own through Get, fallback included. The first failure ends the
  // loop, and the values gathered so far are dropped.
  for (const auto& key : keys) out[key] = TRY(Get(key));
  return out;
}

Status Service::Set(const std::string& key, const std::string& value) const {
  // Goes through SetMany so that a single value gets the same validation, timestamp and logging as
  // a batch.
  return SetMany({{key, value}});
}

// Stores all the values or none. Each one is checked before the transaction begins, so a bad value
// in the middle of a form cannot leave the earlier ones saved.
Status Service::SetMany(const Values& values) const {
  if (values.empty()) return Ok();
  for (const auto& [key, value] : values) {
    if (key.empty()) return Fail("settings.SetMany: empty key", ErrorKind::Invalid);
    TRY(ValidateValue(key, value));
  }
  auto tx = TRY_WRAP(db->Begin(), "begin tx");
  // The old values must be read before the upserts below; afterwards they would equal the new ones
  // and no change would be logged. They come from readStored rather than GetTx, so the log shows
  // what was stored and not a fallback.
  Values before;
  for (const auto& [key, value] : values) {
    if (IsUnlogged(key)) continue;
    before[key] = TRY(readStored(tx.conn(), key)).value_or("");
  }
  // Taken once, so all rows of a batch carry the same time.
  auto now = clock->Timestamp();
  for (const auto& [key, value] : values) {
    // A row's updated_at moves on every save, even when its value stays the same.
    TRY_WRAP(tx->Exec("INSERT INTO settings (key, value, updated_at) VALUES (?, ?, ?) "
                      "ON CONFLICT(key) DO UPDATE SET value = excluded.value, "
                      "updated_at = excluded.updated_at",
                      key, value, now),
             fmt::format("upsert {}", text::Quote(key)));
  }
  // A failure to log returns before Commit, so with a trail present no setting is changed without
  // its entry.
  if (activity) TRY(logChanges(tx, activity, before, values));
  return tx.Commit();
}

std::string PayNowLink(const CompanySettings& company) {
  auto link = text::TrimCopy(company.paymentLinkUrl);
  // The link is tested again at the point of use: stored text that is not a web link gives an
  // empty string, the same as having no link.
  return url::IsWebLink(link) ? link : std::string();
}

Result<CompanySettings> Service::GetCompany() const {
  auto v = TRY(GetMany(kCompanyKeys));
  // The members are filled by position, so this list must follow their declaration order. All of
  // them come from strings, so the compiler would not notice two that were swapped.
  return CompanySettings{v["COMPANY_NAME"],
                         v["COMPANY_EMAIL"],
                         v["COMPANY_PHONE"],
                         v["COMPANY_ADDRESS"],
                         v["COMPANY_WEBSITE"],
                         v["COMPANY_TAX_ID"],
                         v["COMPANY_LOGO_PATH"],
                         v["COMPANY_PAYMENT_DETAILS"],
                         v["COMPANY_PAYMENT_LINK_URL"],
                         v["COMPANY_STREET"],
                         v["COMPANY_ADDRESS_LINE2"],
                         v["COMPANY_POSTCODE"],
                         v["COMPANY_CITY"],
                         v["COMPANY_SUBDIVISION"],
                         v["COMPANY_COUNTRY"],
                         v["COMPANY_VAT_ID"],
                         v["BANK_IBAN"],
                         v["BANK_BIC"],
                         v["BANK_ACCOUNT_HOLDER"]};
}

postal::Address PostalAddress(const CompanySettings& c) {
  return {c.addressStreet, c.addressLine2,       c.addressPostcode,
          c.addressCity,   c.addressSubdivision, c.addressCountry};
}

// Writes the whole record, so a field left empty clears what was stored. The older free-text
// fields are kept as typed, while the structured address and bank fields are trimmed or normalised
// first.
Status Service::SaveCompany(const CompanySettings& in) const {
  auto link = text::TrimCopy(in.paymentLinkUrl);
  return SetMany({{"COMPANY_NAME", in.name},
                  {"COMPANY_EMAIL", in.email},
                  {"COMPANY_PHONE", in.phone},
                  {"COMPANY_ADDRESS", in.address},
                  {"COMPANY_WEBSITE", in.website},
                  {"COMPANY_TAX_ID", in.taxId},
                  {"COMPANY_LOGO_PATH", in.logoPath},
                  {"COMPANY_PAYMENT_DETAILS", in.paymentDetails},
                  {"COMPANY_PAYMENT_LINK_URL", link},
                  {"COMPANY_STREET", text::TrimCopy(in.addressStreet)},
                  {"COMPANY_ADDRESS_LINE2", text::TrimCopy(in.addressLine2)},
                  {"COMPANY_POSTCODE", text::TrimCopy(in.addressPostcode)},
                  {"COMPANY_CITY", text::TrimCopy(in.addressCity)},
                  {"COMPANY_SUBDIVISION", text::TrimCopy(in.addressSubdivision)},
                  {"COMPANY_COUNTRY", text::ToUpperAscii(text::Trim(in.addressCountry))},
                  {"COMPANY_VAT_ID", normalised(in.vatId, einvoice::CheckVatId)},
                  {"BANK_IBAN", normalised(in.bankIban, einvoice::CheckIban)},
                  {"BANK_BIC", normalised(in.bankBic, einvoice::CheckBic)},
                  {"BANK_ACCOUNT_HOLDER", text::TrimCopy(in.bankAccountHolder)}});
}

Result<EinvoiceSettings> Service::GetEinvoice() const {
  auto v = TRY(GetMany(kEinvoiceKeys));
  return EinvoiceSettings{v["EINVOICE_DEFAULT_FORMAT"],  v["EINVOICE_CONTACT_NAME"],
                          v["EINVOICE_CONTACT_PHONE"],   v["EINVOICE_CONTACT_EMAIL"],
                          v["EINVOICE_ENDPOINT_SCHEME"], v["EINVOICE_ENDPOINT_ID"]};
}

Status Service::SaveEinvoice(const EinvoiceSettings& in) const {
  // The scheme is put in capitals before its validator sees it; the other fields are only trimmed.
  return SetMany({{"EINVOICE_DEFAULT_FORMAT", text::TrimCopy(in.defaultFormat)},
                  {"EINVOICE_CONTACT_NAME", text::TrimCopy(in.contactName)},
                  {"EINVOICE_CONTACT_PHONE", text::TrimCopy(in.contactPhone)},
                  {"EINVOICE_CONTACT_EMAIL", text::TrimCopy(in.contactEmail)},
                  {"EINVOICE_ENDPOINT_SCHEME", text::ToUpperAscii(text::Trim(in.endpointScheme))},
                  {"EINVOICE_ENDPOINT_ID", text::TrimCopy(in.endpointId)}});
}

Result<RegionalSettings> Service::GetRegional() const {
  auto v = TRY(GetMany(kRegionalKeys));
  return RegionalSettings{v["REGIONAL_DATE_FORMAT"], v["REGIONAL_DEFAULT_CURRENCY"],
                          v["REGIONAL_NUMBER_FORMAT"]};
}

Status Service::SaveRegional(const RegionalSettings& in) const {
  // Empty input means the default. These literals repeat the fallbacks in the key table and must
  // stay in step with them. The currency is trimmed and capitalised too, so " eur " is stored as
  // "EUR".
  auto dateFormat = in.dateFormat.empty() ? std::string("YYYY-MM-DD") : in.dateFormat;
  auto numberFormat = in.numberFormat.empty() ? std::string("1,234.56") : in.numberFormat;
  auto currency =
      text::ToUpperAscii(text::Trim(in.defaultCurrency.empty() ? "USD" : in.defaultCurrency));
  return SetMany({{"REGIONAL_DATE_FORMAT", dateFormat},
                  {"REGIONAL_DEFAULT_CURRENCY", currency},
                  {"REGIONAL_NUMBER_FORMAT", numberFormat}});
}

Result<InvoiceNumberConfig> Service::GetInvoiceNumberConfig() const {
  auto v = TRY(GetMany(kNumberingKeys));
  // Unreadable text falls back here, separately from a missing row. For the payment days the two
  // differ: no row gives the key's fallback of 14, while a stored "abc" gives 0. The flags also
  // lean different ways: the payment code is on unless stored as "false", the lock is off unless
  // stored as "true".
  return InvoiceNumberConfig{v["INVOICE_NUMBER_PREFIX"],
                             storedWhole(v["INVOICE_NUMBER_NEXT"], 1, 1),
                             storedWhole(v["INVOICE_NUMBER_PADDING"], 4, 1),
                             v["INVOICE_FOOTER_TEXT"],
                             storedWhole(v["INVOICE_DEFAULT_PAYMENT_TERMS_DAYS"], 0, 0),
                             v["INVOICE_EPC_QR"] != "false",
                             v["INVOICES_LOCK_ONCE_SENT"] == "true",
                             v["CREDIT_NOTE_NUMBER_PREFIX"],
                             storedWhole(v["CREDIT_NOTE_NUMBER_NEXT"], 1, 1),
                             storedWhole(v["CREDIT_NOTE_NUMBER_PADDING"], 4, 1)};
}

// Pads with zeros to a minimum width and never cuts: prefix "INV-" and padding 4 turn 7 into
// "INV-0007" and 12345 into "INV-12345". The clamp keeps the width from being negative, which fmt
// rejects, and within what the cast to int can hold.
std::string FormatInvoiceNumber(const std::string& prefix, int64_t next, int64_t padding) {
  return prefix +
         fmt::format("{:0{}d}", next, static_cast<int>(std::clamp<int64_t>(padding, 0, 64)));
}

namespace {

// A next number whose formatted text a document of the series already has
// would make the next save fail on the unique number.
Status refuseUsedNumber(db::Db& database, const char* table, const char* noun,
                        const std::string& first) {
  auto used = TRY_WRAP(database.Read([&](db::Conn& conn) -> Result<int64_t> {
    auto stmt =
        TRY(conn.Query(fmt::format("SELECT COUNT(*) FROM {} WHERE number = ?", table), first));
    // COUNT returns exactly one row even when nothing matches, so only an error of the step needs
    // handling.
    TRY(stmt.Step());
    return stmt.Int(0);
  }),
                       "check numbering collision");
  if (used > 0) {
    return Fail(fmt::format("{} {} already exists — choose a next number that hasn't been used",
                            noun, first),
                ErrorKind::Invalid);
  }
  return Ok();
}

}  // namespace

// The ranges are checked before any number is formatted, because FormatInvoiceNumber would clamp
// an oversized padding instead of refusing it. SetMany checks them again by key, but the sentences
// here tell the credit note fields from the invoice ones.
Status Service::SaveInvoiceNumberConfig(const InvoiceNumberConfig& in) const {
  if (in.padding < 1 || in.padding > 10) {
    return Fail("padding must be between 1 and 10", ErrorKind::Invalid);
  }
  if (in.next < 1) return Fail("next number must be 1 or greater", ErrorKind::Invalid);
  if (in.defaultPaymentDays < 0 || in.defaultPaymentDays > 365) {
    return Fail("default payment days must be between 0 and 365", ErrorKind::Invalid);
  }
  if (in.creditNotePadding < 1 || in.creditNotePadding > 10) {
    return Fail("credit note padding must be between 1 and 10", ErrorKind::Invalid);
  }
  if (in.creditNoteNext < 1) {
    return Fail("next credit note number must be 1 or greater", ErrorKind::Invalid);
  }
  // The comparison is on the full text, prefix and padding included, so a new prefix may start
  // again at 1. Each series is checked against its own table, and an invoice may share its number
  // with a credit note.
  TRY(refuseUsedNumber(*db, "invoices", "invoice",
                       FormatInvoiceNumber(in.prefix, in.next, in.padding)));
  TRY(refuseUsedNumber(
      *db, "credit_notes", "credit note",
      FormatInvoiceNumber(in.creditNotePrefix, in.creditNoteNext, in.creditNotePadding)));
  return SetMany({{"INVOICE_NUMBER_PREFIX", in.prefix},
                  {"INVOICE_NUMBER_NEXT", std::to_string(in.next)},
                  {"INVOICE_NUMBER_PADDING", std::to_string(in.padding)},
                  {"INVOICE_FOOTER_TEXT", in.footerText},
                  {"INVOICE_DEFAULT_PAYMENT_TERMS_DAYS", std::to_string(in.defaultPaymentDays)},
                  {"INVOICE_EPC_QR", in.paymentCode ? "true" : "false"},
                  {"INVOICES_LOCK_ONCE_SENT", in.lockOnceSent ? "true" : "false"},
                  {"CREDIT_NOTE_NUMBER_PREFIX", in.creditNotePrefix},
                  {"CREDIT_NOTE_NUMBER_NEXT", std::to_string(in.creditNoteNext)},
                  {"CREDIT_NOTE_NUMBER_PADDING", std::to_string(in.creditNotePadding)}});
}

Result<BrandSettings> Service::GetBrand() const {
  auto v = TRY(GetMany({"BRAND_ACCENT_COLOR", "BRAND_LOGO_SIZE"}));
  auto accent = v["BRAND_ACCENT_COLOR"];
  auto size = v["BRAND_LOGO_SIZE"];
  // An unknown size reads as "small", so callers get one of the three words. The accent is
  // replaced only when empty and is otherwise returned as stored.
  if (size != "small" && size != "medium" && size != "large") size = "small";
  return BrandSettings{accent.empty() ? kDefaultAccent : accent, size};
}

Status Service::SaveBrand(const BrandSettings& in) const {
  auto accent = text::TrimCopy(in.accentColor);
  // Trimming comes first, so a field of nothing but spaces also resets the accent to the default
  // instead of being refused.
  if (accent.empty()) accent = kDefaultAccent;
  if (!IsHexColor(accent)) {
    return Fail("accent colour must be a hex like #5b48cc", ErrorKind::Invalid);
  }
  auto size = text::TrimCopy(in.logoSize);
  if (size.empty()) size = "small";
  // Lower case gives each colour one spelling: "#5B48CC" saved over "#5b48cc" is not logged as a
  // change. The size has no check here, as the key's validator refuses unknown words.
  return SetMany({{"BRAND_ACCENT_COLOR", text::ToLowerAscii(accent)}, {"BRAND_LOGO_SIZE", size}});
}

Result<UpdateSettings> Service::GetUpdateSettings() const {
  auto v = TRY(Get("UPDATE_CHECK_ENABLED"));
  // Checks are on unless the stored text is exactly "false".
  return UpdateSettings{v != "false"};
}

Status Service::SaveUpdateSettings(const UpdateSettings& in) const {
  return Set("UPDATE_CHECK_ENABLED", in.checkEnabled ? "true" : "false");
}

// Sorts what is lacking in the company details into two lists: blocking gaps stop sending,
// advisory ones only warn. Each entry gives the field, a label that fits into a sentence, the
// reason and the tab where it is filled in.
Result<Readiness> Service::InvoiceReadiness() const {
  auto c = TRY(GetCompany());
  auto blank = [](const std::string& s) { return text::Trim(s).empty(); };
  Readiness r;
  if (blank(c.name)) {
    r.blocking.push_back({"companyName", "your business name",
                          "Without it the invoice has no sender name on it.", "company"});
  }
  // Either one is enough, so this gap appears only when both the details and the link are blank.
  if (blank(c.paymentDetails) && blank(c.paymentLinkUrl)) {
    r.advisory.push_back(
        {"paymentDetails", "how customers pay you",
         "Add bank details or a Pay Now link, or your invoice arrives with no way to pay it.",
         "company"});
  }
  // The structured address prints in place of the free text once filled.
  if (blank(c.address) && !postal::IsStructured(PostalAddress(c))) {
    r.advisory.push_back({"companyAddress", "your business address",
                          "Most jurisdictions expect a sender address on an invoice.", "company"});
  }
  // Must come after the checks that fill blocking; the advisory list has no say in it.
  r.canSend = r.blocking.empty();
  return r;
}

Status RequireSendable(const Service& svc) {
  auto r = TRY(svc.InvoiceReadiness());
  if (r.canSend) return Ok();
  // front() has an element here, because canSend is false only when blocking is not empty. With
  // the name missing, the message starts "add your business name first".
  return Fail(fmt::format("add {} first — Settings → Business", r.blocking.front().label),
              ErrorKind::Invalid);
}

Result<bool> Service::OnboardingRequired() const {
  auto v = TRY(Get("ONBOARDING_COMPLETED_AT"));
  // Any text that is not blank counts as done; the stamp is not parsed as a time.
  return text::Trim(v).empty();
}

Status Service::MarkOnboardingComplete() const {
  // Calling it again replaces the earlier stamp. The key is not among the unlogged ones, so the
  // change appears in the activity log under the label "Setup".
  return Set("ONBOARDING_COMPLETED_AT", clock->Timestamp());
}

}  // namespace ledgora::settings
