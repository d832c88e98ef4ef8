#pragma once
// The layout family of the documents that bill a customer (the invoice and
// the credit note): the header with the business and the document's title,
// the customer and dates row, the table of lines, and the totals beside the
// notes. Each document says what goes in; the drawing is the same.
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "pdf/toolkit.h"

namespace ledgora::pdf {

// One row of the lines table, in stored (undisplayed) figures.
struct TableRow {
  std::string description;
  std::string quantity;
  std::string unitPrice;
  std::string discountPercent;
  std::string taxLabel;
  std::string taxRatePercent;
  std::string lineTotal;
};

// Any stored line with the usual fields.
template <class Line>
std::vector<TableRow> tableRows(const std::vector<Line>& lines) {
  std::vector<TableRow> rows;
  rows.reserve(lines.size());
  for (const Line& l : lines)
    rows.push_back({l.description, l.quantity, l.unitPrice, l.discountPercent, l.taxLabel,
                    l.taxRatePercent, l.lineTotal});
  return rows;
}

struct Header {
  std::string title;  // "INVOICE"
  std::string number;
  std::string status;  // empty: no pill
  std::string customerName;
  std::string customerBillingAddress;
  std::string customerEmail;
  // Label and display value, one row each, in the dates column.
  std::vector<std::pair<std::string, std::string>> dates;
  // A sentence under the dates; empty for none.
  std::string datesNote;
};

// Display text of the totals column.
struct Totals {
  std::string subtotal;
  std::string tax;
  std::string totalLabel;
  std::string total;
  // Paid and balance rows under a thin rule; the balance, not the total,
  // then carries the accent.
  std::optional<std::pair<std::string, std::string>> paidAndBalance;
};

// Everything above the lines table; ends where the table starts.
void drawHeader(Document& doc, const RenderContext& ctx, const Header& h);
void drawLineItems(Document& doc, const RenderContext& ctx, const std::vector<TableRow>& rows);
void totalsAndNotes(Document& doc, std::string_view notes, const Totals& totals, Color accent);

// The e-invoice inside the PDF, where Factur-X readers look for it.
void attachFacturX(Document& doc, std::string_view xml, std::string_view description);

}  // namespace ledgora::pdf
