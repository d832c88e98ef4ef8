/*
 * Wires the e-mail service and loads and saves its SMTP settings. Host, port, user, encryption and
 * sender go through the settings service, while the password goes to the system keychain under one
 * fixed service and account. Saving validates first, then stores the settings, then changes the
 * keychain, and last records a password change in the activity log.
 */
#include <fmt/format.h>

#include "base/text.h"
#include "email/email.h"
#include "logging/logging.h"

namespace ledgora::email {
namespace {

constexpr const char* kHost = "EMAIL_SMTP_HOST";
constexpr const char* kPort = "EMAIL_SMTP_PORT";
constexpr const char* kUsername = "EMAIL_SMTP_USERNAME";
constexpr const char* kEncryption = "EMAIL_SMTP_ENCRYPTION";
constexpr const char* kFromName = "EMAIL_FROM_NAME";
constexpr const char* kFromEmail = "EMAIL_FROM_EMAIL";

constexpr int64_t kDefaultPort = 587;

// Callers wrap this with the step that needed the keychain, so the message says what could not be
// done.
Error noKeychain() {
  return Error{"no system keychain is available"};
}

}  // namespace

Service New(const settings::Service& settings, const invoices::Service& invoices,
            const statements::Service& statements, std::shared_ptr<db::Db> db,
            const activity::Service& activity) {
  Service svc;
  // Only addresses are kept, so the settings, invoices, statements and activity services must
  // outlive the returned Service. The einvoices and creditnotes pointers stay null until the
  // caller sets them.
  svc.settings = &settings;
  svc.invoices = &invoices;
  svc.statements = &statements;
  svc.db = std::move(db);
  svc.activity = &activity;
  svc.credentials = platform::SystemCredentialStore();
  return svc;
}

Result<Config> Service::GetConfig() const {
  auto c = TRY(storedConfig());
  if (credentials) {
    auto stored = credentials->Get(kKeychainService, kKeychainAccount);
    // True only when the keychain answered and held an entry. A keychain error reads as false
    // here, whereas readPassword() returns it.
    c.hasPassword = stored && stored->has_value();
  }
  return c;
}

Result<Config> Service::storedConfig() const {
  auto values =
      TRY(settings->GetMany({kHost, kPort, kUsername, kEncryption, kFromName, kFromEmail}));
  Config c;
  c.host = values[kHost];
  auto port = text::ParseInt(values[kPort]);
  // Empty, non-numeric, zero or negative text gives 587; "2525" gives 2525. The upper limit is
  // checked on saving, not here.
  c.port = port && *port > 0 ? *port : kDefaultPort;
  c.username = values[kUsername];
  c.encryption = values[kEncryption].empty() ? "starttls" : values[kEncryption];
  c.fromName = values[kFromName];
  c.fromEmail = values[kFromEmail];
  return c;
}

Status Service::SaveConfig(const SaveConfigInput& in) const {
  std::string encryption = in.encryption.empty() ? "starttls" : in.encryption;
  // The match is exact, so "TLS" is refused; empty has already become "starttls".
  if (encryption != "none" && encryption != "starttls" && encryption != "tls")
    return Fail(fmt::format("invalid encryption mode {}", text::Quote(encryption)),
                ErrorKind::Invalid);
  if (in.port < 1 || in.port > 65535)
    return Fail("port must be between 1 and 65535", ErrorKind::Invalid);

  // Both checks have passed by now, so refused input changes nothing. A keychain error further
  // down is returned with these settings already stored.
  TRY(settings->SetMany({
      {kHost, text::TrimCopy(in.host)},
      {kPort, std::to_string(in.port)},
      {kUsername, text::TrimCopy(in.username)},
      {kEncryption, encryption},
      {kFromName, text::TrimCopy(in.fromName)},
      {kFromEmail, text::TrimCopy(in.fromEmail)},
  }));

  // Clearing wins over a password sent in the same request. With neither given, the keychain is
  // left alone and the stored password stays.
  if (in.clearPassword) {
    if (!credentials) return tl::unexpected(Wrap("clear password from keychain", noKeychain()));
    TRY_WRAP(credentials->Delete(kKeychainService, kKeychainAccount),
             "clear password from keychain");
    logPasswordChange("SMTP password cleared from the system keychain");
  } else if (!in.password.empty()) {
    if (!credentials) return tl::unexpected(Wrap("save password to keychain", noKeychain()));
    // The password is stored exactly as given, not trimmed like the text fields above.
    TRY_WRAP(credentials->Set(kKeychainService, kKeychainAccount, in.password),
             "save password to keychain");
    logPasswordChange("SMTP password updated in the system keychain");
  }
  return Ok();
}

// A missing keychain or a failed read is an error, while a keychain without an entry gives empty
// text.
Result<std::string> Service::readPassword() const {
  constexpr const char* step = "couldn't read the SMTP password from the system keychain";
  if (!credentials) return tl::unexpected(Wrap(step, noKeychain()));
  auto stored = TRY_WRAP(credentials->Get(kKeychainService, kKeychainAccount), step);
  return stored.value_or("");
}

// The keychain has already changed when this runs, so a failure here is logged and not returned to
// the caller. Without a database or activity service it does nothing.
void Service::logPasswordChange(const std::string& summary) const {
  if (!db || !activity) return;
  // The lambda, called on the spot, gives TRY a function to return from, so a failure in any step
  // ends up in logged.
  auto logged = [&]() -> Status {
    auto tx = TRY_WRAP(db->Begin(), "begin tx");
    TRY(activity::logTx(tx, activity,
                        {.entityType = "settings", .action = "update", .summary = summary}));
    return tx.Commit();
  }();
  if (!logged)
    logging::Error("record SMTP password change in activity log", {{"err", logged.error()}});
}

}  // namespace ledgora::email
