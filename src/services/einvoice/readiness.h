#pragma once
// Whether an invoice can become an e-invoice of its format, checked before any
// file is written: every missing or malformed item at once, each in the
// user's words and saying where to fix it.
#include <string>
#include <vector>

#include "einvoice/document.h"

namespace ledgora::einvoice {

struct Problem {
  std::string where;  // "business", "customer", "invoice" or "line"
  std::string message;

  bool operator==(const Problem&) const = default;
};

// Problems of the business first, then the customer, the invoice and its
// lines, each group in a fixed order; empty when the document can be written.
std::vector<Problem> Check(const Document& doc);

}  // namespace ledgora::einvoice
