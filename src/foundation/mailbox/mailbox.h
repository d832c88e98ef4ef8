#pragma once
// A strict parser for one e-mail mailbox: "a@b.c" or "Display Name <a@b.c>".
//
// Accepted: a display name made of atoms and quoted strings (UTF-8 allowed,
// dots allowed as in "John Q. Public"), a local part that is a dot-atom or
// one quoted string, a domain that is a dot-atom or a literal such as
// "[192.0.2.1]", and spaces or tabs around the whole and before "<".
// Comments in parentheses ("bob@x.com (Bob)"), nested or not, may stand
// wherever those spaces may; they are dropped from the name and address.
//
// Refused: several addresses or groups, white space or comments inside the
// address, unbalanced parentheses, non-ASCII in the address, line breaks (CR, LF, U+2028,
// U+2029) and control characters anywhere, invalid UTF-8, unbalanced quotes
// or brackets, and anything after the mailbox. Encoded words ("=?utf-8?...")
// are taken as plain text, not decoded. Length limits of SMTP are not
// checked here.
#include <string>
#include <string_view>

#include "base/error.h"

namespace ledgora::mailbox {

struct Mailbox {
  // Words joined by single spaces, quoted strings unquoted; empty when absent.
  std::string name;
  // "local@domain", usable as is in an SMTP envelope or a header: a quoted
  // local part keeps its quotes only when it needs them.
  std::string address;

  bool operator==(const Mailbox&) const = default;
};

// Fails with ErrorKind::Invalid and a sentence naming the first problem.
Result<Mailbox> Parse(std::string_view text);

}  // namespace ledgora::mailbox
