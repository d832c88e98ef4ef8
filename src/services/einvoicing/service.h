#pragma once
// E-invoices of the invoices and credit notes in the books: the invoice with its customer and
// the business settings read into one e-invoice, checked, and written out.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "base/error.h"
#include "base/json.h"
#include "creditnotes/records.h"
#include "customers/customers.h"
#include "db/db.h"
#include "einvoice/document.h"
#include "einvoice/readiness.h"
#include "invoices/records.h"
#include "settings/settings.h"

namespace ledgora::einvoice {

// What readiness found for one invoice in one format; empty problems: ready.
struct Readiness {
  std::string format;
  std::string formatLabel;
  std::vector<Problem> problems;
};

// An e-invoice file as it is saved or attached.
struct File {
  std::string name;  // named like the invoice's PDF: "INV-0001.xml"
  std::string xml;
};

struct Service {
  std::shared_ptr<db::Db> db;
  const settings::Service* settings = nullptr;

  // `format` is a format word, or empty for the customer's preference (then
  // the business's default).
  Result<Readiness> Check(int64_t invoiceId, const std::string& format) const;
  // The XML, refused with the readiness problems when there are any.
  Result<std::string> Export(int64_t invoiceId, const std::string& format) const;
  Result<File> ExportFile(int64_t invoiceId, const std::string& format) const;
  // The XML an invoice's PDF carries as factur-x.xml: when its format (the
  // customer's preference, else the business's default) is Factur-X and
  // readiness finds nothing missing. Empty text otherwise: the PDF is then
  // a plain archival one, and Check tells why.
  Result<std::string> FacturXFor(const invoices::Detail& detail) const;

  // The same for a credit note, with the invoice it corrects read from the
  // books; the format is its customer's preference, else the default.
  Result<Readiness> CheckCreditNote(int64_t creditNoteId, const std::string& format) const;
  Result<std::string> ExportCreditNote(int64_t creditNoteId, const std::string& format) const;
  Result<File> ExportCreditNoteFile(int64_t creditNoteId, const std::string& format) const;
  Result<std::string> FacturXForCreditNote(const creditnotes::Detail& detail) const;
};

// The settings keys an e-invoice reads.
const std::vector<std::string>& BusinessKeys();

// The e-invoice of one invoice, from what the books hold. Pure: the caller
// reads the records.
Result<Document> Assemble(const invoices::Detail& detail, const customers::Customer& customer,
                          const settings::Values& business, Format format);
// The e-invoice of a credit note (type 381): its own number, date, lines,
// reason and notes, and figures, everything of it due; the corrected invoice's number
// and date as the preceding invoice, and its references, period and VAT
// currency.
Result<Document> Assemble(const creditnotes::Detail& detail, const invoices::Detail& corrected,
                          const customers::Customer& customer, const settings::Values& business,
                          Format format);

void to_json(json::Json& j, const Problem& v);
json::Ordered Describe(json::Schema& schema, const Problem*);
void to_json(json::Json& j, const Readiness& v);
json::Ordered Describe(json::Schema& schema, const Readiness*);

}  // namespace ledgora::einvoice
