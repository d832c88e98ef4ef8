#pragma once
// E-mail: the SMTP settings (the password lives in the system keychain,
// never in the database) and sending invoices, statements and a test
// message through the user's own SMTP server.
#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "activity/activity.h"
#include "base/json.h"
#include "clock/clock.h"
#include "creditnotes/service.h"
#include "db/db.h"
#include "einvoicing/service.h"
#include "email/message.h"
#include "invoices/service.h"
#include "platform/credentials.h"
#include "settings/settings.h"
#include "statements/statements.h"

namespace ledgora::email {

inline constexpr const char* kKeychainService = "Ledgora";
inline constexpr const char* kKeychainAccount = "smtp";

struct Config {
  std::string host;
  int64_t port = 0;
  std::string username;
  std::string encryption;
  std::string fromName;
  std::string fromEmail;
  bool hasPassword = false;
};

struct SaveConfigInput {
  std::string host;
  int64_t port = 0;
  std::string username;
  std::string password;
  std::string encryption;
  std::string fromName;
  std::string fromEmail;
  bool clearPassword = false;
};

struct SendInvoiceInput {
  int64_t invoiceId = 0;
  std::string to;
  std::string cc;
  std::string subject;
  std::string bodyText;
  std::string einvoiceFormat;  // empty: no e-invoice attached
};

struct SendCreditNoteInput {
  int64_t creditNoteId = 0;
  std::string to;
  std::string cc;
  std::string subject;
  std::string bodyText;
};

struct SendStatementInput {
  statements::Filter filter;
  std::string to;
  std::string cc;
  std::string subject;
  std::string bodyText;
};

void to_json(json::Json& j, const Config& v);
void Read(const json::Json& j, Config& v);
json::Ordered Describe(json::Schema& schema, const Config*);
// Read only: it carries the password, which must never be written out.
void Read(const json::Json& j, SaveConfigInput& v);
json::Ordered Describe(json::Schema& schema, const SaveConfigInput*);
void to_json(json::Json& j, const SendInvoiceInput& v);
void Read(const json::Json& j, SendInvoiceInput& v);
json::Ordered Describe(json::Schema& schema, const SendInvoiceInput*);
void to_json(json::Json& j, const SendCreditNoteInput& v);
void Read(const json::Json& j, SendCreditNoteInput& v);
json::Ordered Describe(json::Schema& schema, const SendCreditNoteInput*);
void to_json(json::Json& j, const SendStatementInput& v);
void Read(const json::Json& j, SendStatementInput& v);
json::Ordered Describe(json::Schema& schema, const SendStatementInput*);

inline constexpr int kSendDeadlineSeconds = 90;

// How a send reaches the server. The defaults are the product's; tests
// shorten the limits and trust their own CA.
struct Transport {
  std::chrono::milliseconds deadline = std::chrono::seconds(kSendDeadlineSeconds);  // all of it
  std::chrono::milliseconds connectLimit{15'000};
  std::chrono::seconds responseLimit{15};  // each reply from the server
  std::string caFile;                      // empty: the system's trust store
};

struct Service {
  const settings::Service* settings = nullptr;
  const invoices::Service* invoices = nullptr;
  const statements::Service* statements = nullptr;
  const einvoice::Service* einvoices = nullptr;       // absent: e-invoices are not attached
  const creditnotes::Service* creditnotes = nullptr;  // absent: credit notes are not sent
  std::shared_ptr<db::Db> db;
  const activity::Service* activity = nullptr;
  std::shared_ptr<platform::CredentialStore> credentials;
  Transport transport;
  const clock::Clock* clock = &clock::SystemClock();  // dates the messages

  Result<Config> GetConfig() const;
  Status SaveConfig(const SaveConfigInput& in) const;

  Status SendInvoice(const SendInvoiceInput& in) const;
  Status SendStatement(const SendStatementInput& in) const;
  // Issued credit notes only, with their PDF.
  Status SendCreditNote(const SendCreditNoteInput& in) const;
  Status TestSend() const;

  // The settings alone: hasPassword stays false and the keychain is not asked.
  Result<Config> storedConfig() const;
  // The stored password, or empty text when none is stored.
  Result<std::string> readPassword() const;
  void logPasswordChange(const std::string& summary) const;

 private:
  Status send(const std::string& password, const std::string& to, const std::string& cc,
              const std::string& subject, const Config& config, const std::string& body,
              std::vector<Attachment> attachments) const;
};

// Wired at start-up; the credential store is the system's.
Service New(const settings::Service& settings, const invoices::Service& invoices,
            const statements::Service& statements, std::shared_ptr<db::Db> db,
            const activity::Service& activity);

// The default subject and body of a statement e-mail.
std::pair<std::string, std::string> statementEmailText(const std::string& customerName,
                                                       const std::string& fromDate,
                                                       const std::string& toDate,
                                                       const std::string& dateFormat,
                                                       const std::string& senderName);

}  // namespace ledgora::email
