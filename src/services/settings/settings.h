#pragma once
// User configuration as text key/value pairs, with built-in defaults,
// validated atomic batches, typed groups for the interface, invoice
// readiness and first-run onboarding.
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "activity/activity.h"
#include "base/json.h"
#include "clock/clock.h"
#include "db/db.h"
#include "postal/postal.h"

namespace ledgora::settings {

using Values = std::map<std::string, std::string>;

struct CompanySettings {
  std::string name, email, phone, address, website, taxId, logoPath, paymentDetails, paymentLinkUrl;
  // The structured address; while all of it is empty, `address` prints.
  std::string addressStreet, addressLine2, addressPostcode, addressCity, addressSubdivision,
      addressCountry;
  std::string vatId, bankIban, bankBic, bankAccountHolder;
};

postal::Address PostalAddress(const CompanySettings& company);

// What e-invoices need beyond the printed invoice; the contact and the
// electronic address fall back to the business's own when empty.
struct EinvoiceSettings {
  std::string defaultFormat, contactName, contactPhone, contactEmail, endpointScheme, endpointId;
};

// The payment link trimmed, or empty unless it is an http or https URL: a
// link stored before writes were checked, or in a restored database, must
// not become a button to a local file or a script.
std::string PayNowLink(const CompanySettings& company);

struct RegionalSettings {
  std::string dateFormat, defaultCurrency, numberFormat;
};

struct InvoiceNumberConfig {
  std::string prefix;
  int64_t next = 0;
  int64_t padding = 0;
  std::string footerText;
  int64_t defaultPaymentDays = 0;
  // The EPC payment QR code on invoices in euros; only "false" turns it off.
  bool paymentCode = true;
  // Sent invoices can then only be corrected by a credit note; only "true"
  // turns it on.
  bool lockOnceSent = false;
  // Credit notes have their own gap-free series beside the invoices'.
  std::string creditNotePrefix = "CN-";
  int64_t creditNoteNext = 1;
  int64_t creditNotePadding = 4;
};

struct BrandSettings {
  std::string accentColor, logoSize;
};

struct UpdateSettings {
  bool checkEnabled = false;
};

struct Gap {
  std::string field, label, detail, tab;
};

struct Readiness {
  bool canSend = false;
  std::vector<Gap> blocking, advisory;
};

inline constexpr const char* kDefaultAccent = "#5b48cc";

struct Service {
  std::shared_ptr<db::Db> db;
  const activity::Service* activity = nullptr;        // absent: changes are not logged
  const clock::Clock* clock = &clock::SystemClock();  // stamps the rows

  Result<std::string> Get(const std::string& key) const;
  Result<Values> GetMany(const std::vector<std::string>& keys) const;
  Status Set(const std::string& key, const std::string& value) const;
  Status SetMany(const Values& values) const;

  Result<CompanySettings> GetCompany() const;
  Status SaveCompany(const CompanySettings& in) const;
  Result<EinvoiceSettings> GetEinvoice() const;
  Status SaveEinvoice(const EinvoiceSettings& in) const;
  Result<RegionalSettings> GetRegional() const;
  Status SaveRegional(const RegionalSettings& in) const;
  Result<InvoiceNumberConfig> GetInvoiceNumberConfig() const;
  Status SaveInvoiceNumberConfig(const InvoiceNumberConfig& in) const;
  Result<BrandSettings> GetBrand() const;
  Status SaveBrand(const BrandSettings& in) const;
  Result<UpdateSettings> GetUpdateSettings() const;
  Status SaveUpdateSettings(const UpdateSettings& in) const;

  Result<Readiness> InvoiceReadiness() const;
  Result<bool> OnboardingRequired() const;
  Status MarkOnboardingComplete() const;
};

// Reads a key on a connection the caller already holds (inside its
// transaction, for instance), with the same defaults as Service::Get.
Result<std::string> GetTx(db::Conn& conn, const std::string& key);

// The label a key shows in change summaries, or the key itself.
std::string Label(const std::string& key);

// Fails unless the business details allow sending an invoice.
Status RequireSendable(const Service& svc);

// The first number a numbering configuration would issue.
std::string FormatInvoiceNumber(const std::string& prefix, int64_t next, int64_t padding);

void to_json(json::Json& j, const CompanySettings& v);
void Read(const json::Json& j, CompanySettings& v);
json::Ordered Describe(json::Schema& schema, const CompanySettings*);
void to_json(json::Json& j, const EinvoiceSettings& v);
void Read(const json::Json& j, EinvoiceSettings& v);
json::Ordered Describe(json::Schema& schema, const EinvoiceSettings*);
void to_json(json::Json& j, const RegionalSettings& v);
void Read(const json::Json& j, RegionalSettings& v);
json::Ordered Describe(json::Schema& schema, const RegionalSettings*);
void to_json(json::Json& j, const InvoiceNumberConfig& v);
void Read(const json::Json& j, InvoiceNumberConfig& v);
json::Ordered Describe(json::Schema& schema, const InvoiceNumberConfig*);
void to_json(json::Json& j, const BrandSettings& v);
void Read(const json::Json& j, BrandSettings& v);
json::Ordered Describe(json::Schema& schema, const BrandSettings*);
void to_json(json::Json& j, const UpdateSettings& v);
void Read(const json::Json& j, UpdateSettings& v);
json::Ordered Describe(json::Schema& schema, const UpdateSettings*);
void to_json(json::Json& j, const Gap& v);
json::Ordered Describe(json::Schema& schema, const Gap*);
void to_json(json::Json& j, const Readiness& v);
json::Ordered Describe(json::Schema& schema, const Readiness*);

}  // namespace ledgora::settings
