/*
 * Maps the e-mail settings and the send requests to JSON and describes them for the schema. Each
 * record has one table pairing JSON keys with members, and its codecs and schema entry work from
 * that table, so renaming a key there changes the format callers see.
 */
#include "email/email.h"

namespace ledgora::email {

using json::Json;
using json::Key;

namespace {

// Tells whether a password is stored, through hasPassword, and has no key for the password itself.
constexpr json::Fields kConfig{
    Key("host", &Config::host),
    Key("port", &Config::port),
    Key("username", &Config::username),
    Key("encryption", &Config::encryption),
    Key("fromName", &Config::fromName),
    Key("fromEmail", &Config::fromEmail),
    Key("hasPassword", &Config::hasPassword),
};

// Unlike kConfig, this table holds the password, so it must not be given to a writer.
constexpr json::Fields kSaveConfigInput{
    Key("host", &SaveConfigInput::host),
    Key("port", &SaveConfigInput::port),
    Key("username", &SaveConfigInput::username),
    Key("password", &SaveConfigInput::password),
    Key("encryption", &SaveConfigInput::encryption),
    Key("fromName", &SaveConfigInput::fromName),
    Key("fromEmail", &SaveConfigInput::fromEmail),
    Key("clearPassword", &SaveConfigInput::clearPassword),
};

constexpr json::Fields kSendInvoiceInput{
    Key("invoiceId", &SendInvoiceInput::invoiceId),
    Key("to", &SendInvoiceInput::to),
    Key("cc", &SendInvoiceInput::cc),
    Key("subject", &SendInvoiceInput::subject),
    Key("bodyText", &SendInvoiceInput::bodyText),
    Key("einvoiceFormat", &SendInvoiceInput::einvoiceFormat)
        .Note("empty: no e-invoice attached; else facturx, xrechnung-cii, xrechnung-ubl or peppol"),
};

// Has no einvoiceFormat key, so a caller cannot ask for an e-invoice format with a credit note.
constexpr json::Fields kSendCreditNoteInput{
    Key("creditNoteId", &SendCreditNoteInput::creditNoteId),
    Key("to", &SendCreditNoteInput::to),
    Key("cc", &SendCreditNoteInput::cc),
    Key("subject", &SendCreditNoteInput::subject),
    Key("bodyText", &SendCreditNoteInput::bodyText),
};

constexpr json::Fields kSendStatementInput{
    Key("filter", &SendStatementInput::filter),
    Key("to", &SendStatementInput::to),
    Key("cc", &SendStatementInput::cc),
    Key("subject", &SendStatementInput::subject),
    Key("bodyText", &SendStatementInput::bodyText),
};

}  // namespace

LEDGORA_JSON_RECORD(Config, kConfig, "EmailConfig")
void Read(const Json& j, SaveConfigInput& v) {
  // Written by hand in place of the record macro used for the other types, so that this type gets
  // no to_json.
  kSaveConfigInput.Read(j, v);
}
// The schema names the password as an input field; no value passes through here.
json::Ordered Describe(json::Schema& schema, const SaveConfigInput*) {
  return schema.Record("EmailSaveConfigInput", kSaveConfigInput);
}
LEDGORA_JSON_RECORD(SendInvoiceInput, kSendInvoiceInput, "SendInvoiceInput")
LEDGORA_JSON_RECORD(SendCreditNoteInput, kSendCreditNoteInput, "SendCreditNoteInput")
LEDGORA_JSON_RECORD(SendStatementInput, kSendStatementInput, "SendStatementInput")

}  // namespace ledgora::email
