#pragma once
// Building the MIME message: addresses checked by the strict single-mailbox
// parser, non-ASCII header text as RFC 2047 encoded words, a UTF-8
// quoted-printable text part and base64 attachments.
#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "mailbox/mailbox.h"

namespace ledgora::email {

struct Config;

// What goes over the wire: the envelope and the message text (CRLF lines).
struct Message {
  std::string from;                     // envelope sender
  std::vector<std::string> recipients;  // envelope recipients, To then Cc
  std::string data;
};

struct Attachment {
  std::string name;
  std::string bytes;
};

struct MessageParts {
  mailbox::Mailbox from;
  std::vector<mailbox::Mailbox> to, cc;
  std::string subject;
  std::string body;  // UTF-8 text; line ends of any kind
  std::vector<Attachment> attachments;
  std::chrono::system_clock::time_point date = std::chrono::system_clock::now();
};

// Split at commas outside quoted names, comments, angle brackets and domain
// literals; each trimmed, empty entries dropped.
std::vector<std::string> splitAddrs(std::string_view text);

Error badAddress(std::string_view header, std::string_view address);

// The configured sender; failures read "set from: …".
Result<mailbox::Mailbox> fromMailbox(const Config& config);

// Each address of a To or Cc text through the mailbox parser.
Result<std::vector<mailbox::Mailbox>> parseRecipients(std::string_view text,
                                                      std::string_view header);

Result<Message> buildMessage(
    std::string_view to, std::string_view cc, std::string_view subject, std::string_view body,
    const Config& config, std::string_view attachmentName, const std::string& attachmentBytes,
    std::chrono::system_clock::time_point date = std::chrono::system_clock::now());

Result<Message> buildMessage(
    std::string_view to, std::string_view cc, std::string_view subject, std::string_view body,
    const Config& config, std::vector<Attachment> attachments,
    std::chrono::system_clock::time_point date = std::chrono::system_clock::now());

// Fails only on text that would break out of its header (a line break).
Result<Message> composeMessage(const MessageParts& parts);

// Exposed for tests.
std::string encodeUnstructured(std::string_view text, size_t used);
std::string encodePhrase(std::string_view text, size_t used);
std::string quotedPrintable(std::string_view text);
std::string formatDate(std::chrono::system_clock::time_point t);

}  // namespace ledgora::email
