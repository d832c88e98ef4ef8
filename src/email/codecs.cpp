/*
 * Turns the mail settings and the send requests into JSON and back, with a hand-written to_json
 * and Read for each record. The JSON library finds to_json, and json::Decode finds Read, by the
 * argument's type, so both must stay in the record's namespace. A key is spelled once in each
 * direction, and nothing but care keeps the two in step.
 */
#include "email/email.h"

namespace ledgora::email {

using json::Field;
using json::Json;

void to_json(Json& j, const Config& v) {
  j = Json{{"host", v.host},           {"port", v.port},         {"username", v.username},
           {"encryption", v.encryption}, {"fromName", v.fromName}, {"fromEmail", v.fromEmail},
           {"hasPassword", v.hasPassword}};
}

// Field resets a member whose key is missing or null, so values already in v do not survive as
// defaults.
void Read(const Json& j, Config& v) {
  Field(j, "host", v.host);
  Field(j, "port", v.port);
  Field(j, "username", v.username);
  Field(j, "encryption", v.encryption);
  Field(j, "fromName", v.fromName);
  Field(j, "fromEmail", v.fromEmail);
  Field(j, "hasPassword", v.hasPassword);
}

// Unlike Config, which carries only the hasPassword flag, this record writes the password itself
// into the JSON; mind where the result goes.
void to_json(Json& j, const SaveConfigInput& v) {
  j = Json{{"host", v.host},           {"port", v.port},         {"username", v.username},
           {"password", v.password},   {"encryption", v.encryption}, {"fromName", v.fromName},
           {"fromEmail", v.fromEmail}, {"clearPassword", v.clearPassword}};
}

void Read(const Json& j, SaveConfigInput& v) {
  Field(j, "host", v.host);
  Field(j, "port", v.port);
  Field(j, "username", v.username);
  Field(j, "password", v.password);
  Field(j, "encryption", v.encryption);
  Field(j, "fromName", v.fromName);
  Field(j, "fromEmail", v.fromEmail);
  Field(j, "clearPassword", v.clearPassword);
}

void to_json(Json& j, const SendInvoiceInput& v) {
  j = Json{{"invoiceId", v.invoiceId}, {"to", v.to},           {"cc", v.cc},
           {"subject", v.subject},     {"bodyText", v.bodyText}};
}

// A key of the wrong type throws DecodeError partway, leaving the earlier members already
// overwritten.
void Read(const Json& j, SendInvoiceInput& v) {
  Field(j, "invoiceId", v.invoiceId);
  Field(j, "to", v.to);
  Field(j, "cc", v.cc);
  Field(j, "subject", v.subject);
  Field(j, "bodyText", v.bodyText);
}

void to_json(Json& j, const SendStatementInput& v) {
  j = Json{{"filter", v.filter},   {"to", v.to},           {"cc", v.cc},
           {"subject", v.subject}, {"bodyText", v.bodyText}};
}

// The filter is decoded by the Read overload for its own type, and an error inside it comes back
// prefixed with "field filter".
void Read(const Json& j, SendStatementInput& v) {
  Field(j, "filter", v.filter);
  Field(j, "to", v.to);
  Field(j, "cc", v.cc);
  Field(j, "subject", v.subject);
  Field(j, "bodyText", v.bodyText);
}

}  // namespace ledgora::email
