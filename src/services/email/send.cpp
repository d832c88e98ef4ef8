/*
 * Sends invoices, credit notes, statements and a test message by email. The document sends share
 * one path: check the input, load the settings and the password, render the PDF, fill in a default
 * subject and body where the user left them blank, and hand everything to Service::send, which
 * builds the client and the message and delivers it. Checks on typed input come first and the
 * network last, so a mistake is reported before anything leaves. Invoices and credit notes are
 * recorded as emailed after delivery, so a failure there does not mean the mail was not sent.
 */
#include <fmt/format.h>

#include "base/file_name.h"
#include "base/limits.h"
#include "base/text.h"
#include "dates/dates.h"
#include "email/email.h"
#include "email/message.h"
#include "email/smtp.h"

namespace ledgora::email {
namespace {

constexpr const char* kNotConfigured = "SMTP not configured — open Settings → Email";

// Rules out a blank field only; the addresses are parsed later, in buildMessage.
Status requireRecipient(const std::string& to) {
  if (text::Trim(to).empty()) return Fail("enter an email address to send to", ErrorKind::Invalid);
  return Ok();
}

// What the user typed into the send dialog, before anything is looked up.
Status checkLengths(const std::string& to, const std::string& cc, const std::string& subject,
                    const std::string& body) {
  // Lengths are taken after trimming, so blanks around the text do not count against the limit.
  TRY(limits::CheckLength("To field", text::Trim(to), limits::kDescription));
  TRY(limits::CheckLength("Cc field", text::Trim(cc), limits::kDescription));
  TRY(limits::CheckLength("subject", text::Trim(subject), limits::kShortText));
  return limits::CheckLength("message text", text::Trim(body), limits::kLongText);
}

// Both a host and a From address are needed to send. TestSend makes the same two checks itself so
// that it can word them separately.
Result<Config> sendingConfig(const Service& svc) {
  auto config = TRY(svc.storedConfig());
  if (config.host.empty() || config.fromEmail.empty())
    return Fail(kNotConfigured, ErrorKind::Invalid);
  return config;
}

// Without a username there is nothing to sign in with, so a desktop
// without a keychain can still send.
Result<std::string> signInPassword(const Service& svc, const Config& config) {
  if (config.username.empty()) return std::string();
  return svc.readPassword();
}

std::string defaultInvoiceBody(const Service& svc, const std::string& number,
                               const std::string& fromName) {
  std::string body = fmt::format("Hi,\n\nPlease find attached invoice {}.\n", number);
  // The payment link is optional: if the company can't be read or has no link, the mail goes out
  // without that paragraph.
  if (auto company = svc.settings->GetCompany()) {
    auto link = settings::PayNowLink(*company);
    if (!link.empty()) body += fmt::format("\nYou can pay online here:\n{}\n", link);
  }
  body += fmt::format("\nThank you,\n{}\n", fromName);
  return body;
}

}  // namespace

// Returns the subject first and the body second. Both show the dates in the given display format.
std::pair<std::string, std::string> statementEmailText(const std::string& customerName,
                                                       const std::string& fromDate,
                                                       const std::string& toDate,
                                                       const std::string& dateFormat,
                                                       const std::string& senderName) {
  auto from = dates::FormatDisplay(fromDate, dateFormat);
  auto to = dates::FormatDisplay(toDate, dateFormat);
  return {fmt::format("Statement for {}, {} to {}", customerName, from, to),
          fmt::format("Hi,\n\nPlease find attached your statement covering {} to {}.\n\n"
                      "Thank you,\n{}\n",
                      from, to, senderName)};
}

// Building the client checks the host and port without connecting, so bad settings fail before the
// message is composed. The connection is made in client.Send.
Status Service::send(const std::string& password, const std::string& to, const std::string& cc,
                     const std::string& subject, const Config& config, const std::string& body,
                     std::vector<Attachment> attachments) const {
  auto client = TRY(buildClient(password, config, transport));
  auto message =
      TRY(buildMessage(to, cc, subject, body, config, std::move(attachments), clock->Now()));
  auto sent = client.Send(message);
  if (!sent) return tl::unexpected(sendErr(sent.error()));
  return Ok();
}

// The order matters: the checks on input and the invoice's status come before the password is
// read, and the password before the PDF is rendered. The invoice is recorded as emailed only once
// send has succeeded.
Status Service::SendInvoice(const SendInvoiceInput& in) const {
  TRY(requireRecipient(in.to));
  if (in.invoiceId <= 0) return Fail("no invoice selected to send", ErrorKind::Invalid);
  TRY(checkLengths(in.to, in.cc, in.subject, in.bodyText));
  TRY(settings::RequireSendable(*settings));
  auto config = TRY(sendingConfig(*this));
  // This first read is for the status; the number used below comes from the record returned with
  // the PDF, so that the subject, the file name and the PDF agree.
  auto detail = TRY(invoices->Get(in.invoiceId));
  if (detail.invoice.status == "void")
    return Fail("this invoice is void — unvoid it before emailing it", ErrorKind::Invalid);
  // Refused before signing in: a missing e-invoice field is the user's to fix.
  std::vector<Attachment> attachments;
  // The format is optional, but once one is asked for, a failed export stops the send instead of
  // mailing the PDF alone.
  if (!in.einvoiceFormat.empty()) {
    if (!einvoices) return Fail("e-invoices can't be attached here");
    auto file = TRY(einvoices->ExportFile(in.invoiceId, in.einvoiceFormat));
    attachments.push_back({std::move(file.name), std::move(file.xml)});
  }
  auto password = TRY(signInPassword(*this, config));
  auto [rendered, pdf] = TRY(invoices::GetAndRenderPDF(*invoices, in.invoiceId));
  const auto& number = rendered.invoice.number;
  // Inserted at the front so that the PDF comes before an e-invoice file added above.
  attachments.insert(attachments.begin(),
                     {filename::Compose("", filename::SafePart(number), ".pdf"), std::move(pdf)});

  // A subject of blanks alone counts as empty and gets the default, for example "Invoice 12 from
  // Acme". The body is handled the same way.
  std::string subject = text::TrimCopy(in.subject);
  if (subject.empty()) subject = fmt::format("Invoice {} from {}", number, config.fromName);
  std::string body = text::TrimCopy(in.bodyText);
  if (body.empty()) body = defaultInvoiceBody(*this, number, config.fromName);

  TRY(send(password, in.to, in.cc, subject, config, body, std::move(attachments)));
  // The wrapped text tells the user that the mail has gone, since sending again would deliver a
  // second copy.
  TRY_WRAP(invoices->RecordEmailSent(in.invoiceId, text::TrimCopy(in.to)),
           "the email was sent, but recording it failed");
  return Ok();
}

// Follows the steps of SendInvoice, but requires the issued status and writes the activity entry
// itself, in a transaction of its own.
Status Service::SendCreditNote(const SendCreditNoteInput& in) const {
  TRY(requireRecipient(in.to));
  if (in.creditNoteId <= 0) return Fail("no credit note selected to send", ErrorKind::Invalid);
  // The credit note service is a pointer that may be null, so this must come before its first use
  // below.
  if (!creditnotes) return Fail("credit notes can't be sent here");
  TRY(checkLengths(in.to, in.cc, in.subject, in.bodyText));
  TRY(settings::RequireSendable(*settings));
  auto config = TRY(sendingConfig(*this));
  auto detail = TRY(creditnotes->Get(in.creditNoteId));
  if (detail.creditNote.status != creditnotes::kIssued)
    return Fail("issue this credit note before emailing it: a draft can still change",
                ErrorKind::Invalid);
  auto password = TRY(signInPassword(*this, config));
  auto [rendered, pdf] = TRY(creditnotes::GetAndRenderPDF(*creditnotes, in.creditNoteId));
  const auto& note = rendered.creditNote;

  std::string subject = text::TrimCopy(in.subject);
  if (subject.empty())
    subject = fmt::format("Credit note {} from {}", note.number, config.fromName);
  std::string body = text::TrimCopy(in.bodyText);
  if (body.empty()) {
    body = fmt::format(
        "Hi,\n\nPlease find attached credit note {} for invoice {}.\n\nThank you,\n{}\n",
        note.number, note.invoiceNumber, config.fromName);
  }
  TRY(send(password, in.to, in.cc, subject, config, body,
           {{filename::Compose("", filename::SafePart(note.number), ".pdf"), std::move(pdf)}}));
  // The mail is out: only recording it is left to fail.
  constexpr const char* kUnrecorded = "the email was sent, but recording it failed";
  // No transaction is open while the mail server is being talked to; it begins after delivery.
  // Each of the three steps carries the same message, because for the user they mean the same
  // thing.
  auto tx = TRY_WRAP(db->Begin(), kUnrecorded);
  TRY_WRAP(activity::logTx(
               tx, activity,
               {"credit_note", note.id, "email",
                fmt::format("Credit note {} emailed to {}", note.number, text::TrimCopy(in.to)),
                std::nullopt, std::nullopt}),
           kUnrecorded);
  TRY_WRAP(tx.Commit(), kUnrecorded);
  return Ok();
}

// A statement is built from a filter rather than from one stored document, so there is no id or
// status to check. Nothing is recorded afterwards, and the result of send is the final result.
Status Service::SendStatement(const SendStatementInput& in) const {
  TRY(requireRecipient(in.to));
  TRY(checkLengths(in.to, in.cc, in.subject, in.bodyText));
  TRY(settings::RequireSendable(*settings));
  auto config = TRY(sendingConfig(*this));
  auto password = TRY(signInPassword(*this, config));
  auto [statement, pdf] = TRY(statements::GenerateAndRenderPDF(*statements, in.filter));

  // Unreadable regional settings do not stop the send; the dates are then formatted with an empty
  // format.
  auto regional = settings->GetRegional();
  std::string dateFormat = regional ? regional->dateFormat : "";
  // The defaults are built first, and each is replaced on its own, so a user can write the subject
  // and keep the standard body.
  auto [subject, body] = statementEmailText(statement.customerName, statement.fromDate,
                                            statement.toDate, dateFormat, config.fromName);
  if (auto s = text::TrimCopy(in.subject); !s.empty()) subject = s;
  if (auto b = text::TrimCopy(in.bodyText); !b.empty()) body = b;
  // The file name takes the dates as the statement holds them, not in the display format used in
  // the text.
  std::string name =
      filename::Compose("Statement ", filename::SafePart(statement.customerName),
                        fmt::format(" {} to {}.pdf", statement.fromDate, statement.toDate));
  return send(password, in.to, in.cc, subject, config, body, {{std::move(name), std::move(pdf)}});
}

// Mails the configured From address to itself, so the settings can be tried without a customer. It
// runs the same client and composing code as a real send, but does not call RequireSendable.
Status Service::TestSend() const {
  auto config = TRY(storedConfig());
  if (config.host.empty()) return Fail(kNotConfigured, ErrorKind::Invalid);
  if (config.fromEmail.empty())
    return Fail("add a From address in Settings → Email", ErrorKind::Invalid);
  auto password = TRY(signInPassword(*this, config));
  auto client = TRY(buildClient(password, config, transport));

  MessageParts parts;
  parts.date = clock->Now();
  // Fails if the From setting carries a name or the From name has a line break, so the test also
  // covers the sender settings.
  parts.from = TRY(fromMailbox(config));
  auto to = mailbox::Parse(config.fromEmail);
  if (!to) return tl::unexpected(Wrap("set to", to.error()));
  // The empty name makes the To header show the bare address.
  parts.to = {mailbox::Mailbox{"", to->address}};
  parts.subject = "Ledgora SMTP test";
  parts.body =
      "This is a test message sent by Ledgora to confirm your SMTP settings work.\n\n"
      "If you received it, you're good to send invoices.\n";
  // The parts are filled in directly, so buildMessage and its parsing of typed lists are not
  // needed. With no attachments the result is a single text part.
  auto message = TRY(composeMessage(parts));
  auto sent = client.Send(message);
  if (!sent) return tl::unexpected(sendErr(sent.error()));
  return Ok();
}

}  // namespace ledgora::email
