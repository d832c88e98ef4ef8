/*
 * Turns an invoice or credit note into an e-invoice: its records are gathered into a Books, a
 * format is chosen, a Document is assembled and checked, and the XML is written from that same
 * Document. The check calls hand back the list of problems, the export calls refuse when there are
 * any, and the Factur-X calls answer with empty text instead. Database reading ends once Books is
 * filled; the later steps work on it alone.
 */
#include "einvoicing/service.h"

#include <optional>

#include <fmt/format.h>

#include "base/file_name.h"
#include "creditnotes/service.h"
#include "einvoice/writer.h"
#include "invoices/service.h"

namespace ledgora::einvoice {
namespace {

// The invoice, or a credit note with the invoice it corrects, and what is
// read around it.
struct Books {
  invoices::Detail detail;
  // Its presence marks the whole set as a credit note's; detail is then the corrected invoice, not
  // the document being sent.
  std::optional<creditnotes::Detail> credit;
  customers::Customer customer;
  settings::Values business;
};

std::string_view documentName(const Books& b) {
  return b.credit ? "credit note" : "invoice";
}

// Call this after detail, or credit, is filled, because the customer id comes from there. For a
// credit note it is the note's own customer id that counts, not the invoice's.
Status readAround(db::Conn& conn, Books& b) {
  const int64_t customerId =
      b.credit ? b.credit->creditNote.customerId : b.detail.invoice.customerId;
  b.customer = TRY(customers::loadByID(conn, customerId));
  for (const auto& key : BusinessKeys()) b.business[key] = TRY(settings::GetTx(conn, key));
  return {};
}

Result<Books> read(db::Db& db, int64_t invoiceId) {
  return db.Read([&](db::Conn& conn) -> Result<Books> {
    Books b;
    b.detail = TRY(invoices::loadDetail(conn, invoiceId));
    TRY(readAround(conn, b));
    return b;
  });
}

Result<Books> readCreditNote(db::Db& db, int64_t creditNoteId) {
  return db.Read([&](db::Conn& conn) -> Result<Books> {
    Books b;
    // The credit note has to come first: it names the invoice to load.
    b.credit = TRY(creditnotes::loadDetail(conn, creditNoteId));
    b.detail = TRY(invoices::loadDetail(conn, b.credit->creditNote.invoiceId));
    TRY(readAround(conn, b));
    return b;
  });
}

// The first non-empty word wins: the caller's, then the customer's, then the business default.
// With no word given, a customer set to peppol and a default of facturx, the result is peppol. An
// unknown word fails at once and does not fall through to the next source.
Result<Format> chosenFormat(const std::string& word, const Books& b) {
  std::string chosen = word;
  if (chosen.empty()) chosen = b.customer.einvoiceFormat;
  // Relies on readAround having stored this key, so it has to stay among BusinessKeys().
  if (chosen.empty()) chosen = b.business.at("EINVOICE_DEFAULT_FORMAT");
  if (chosen.empty()) {
    return Fail(
        "Choose an e-invoice format: the customer has no preferred one and Settings → "
        "E-invoicing names no default.",
        ErrorKind::Invalid);
  }
  auto format = ParseFormat(chosen);
  if (!format) {
    return Fail(fmt::format("\"{}\" is not an e-invoice format; use facturx, xrechnung-cii, "
                            "xrechnung-ubl or peppol",
                            chosen),
                ErrorKind::Invalid);
  }
  return *format;
}

// Keeps the document beside its findings, so what gets written is the very document that was
// checked.
struct Checked {
  Document doc;
  Readiness readiness;
};

Result<Document> assemble(const Books& books, Format format) {
  if (books.credit)
    return Assemble(*books.credit, books.detail, books.customer, books.business, format);
  return Assemble(books.detail, books.customer, books.business, format);
}

Result<Checked> check(const Books& books, Format format) {
  Checked c{TRY(assemble(books, format)), {}};
  c.readiness.format = std::string(FormatWord(format));
  c.readiness.formatLabel = std::string(FormatLabel(format));
  // A void invoice may still be credited: the credit note is its own document.
  if (!books.credit && books.detail.invoice.status == invoices::kVoid) {
    // Goes in ahead of the other findings, so ready() quotes this one in its message.
    c.readiness.problems.push_back(
        {"invoice", "This invoice is void. Unvoid it before sending it as an e-invoice."});
  }
  for (auto& p : einvoice::Check(c.doc)) c.readiness.problems.push_back(std::move(p));
  return c;
}

Result<Checked> check(const Books& books, const std::string& word) {
  return check(books, TRY(chosenFormat(word, books)));
}

// The XML a document's PDF carries: Factur-X, and ready; else none.
std::string facturX(const Books& books) {
  // The empty word leaves the choice to the customer and the default. Having no format at all, or
  // an unknown one, counts here as not Factur-X rather than as an error.
  auto format = chosenFormat("", books);
  if (!format || *format != Format::FacturX) return std::string();
  // A document that cannot become an e-invoice still prints; Check says why.
  auto c = check(books, Format::FacturX);
  if (!c || !c->readiness.problems.empty()) return std::string();
  return WriteXml(c->doc);
}

}  // namespace

// Problems are part of a successful answer here; only a failed read, an unusable format or a
// failed assembly returns an error.
Result<Readiness> Service::Check(int64_t invoiceId, const std::string& format) const {
  return TRY(check(TRY(read(*db, invoiceId)), format)).readiness;
}

Result<Readiness> Service::CheckCreditNote(int64_t creditNoteId, const std::string& format) const {
  return TRY(check(TRY(readCreditNote(*db, creditNoteId)), format)).readiness;
}

Result<std::string> Service::FacturXFor(const invoices::Detail& detail) const {
  // The caller already holds the invoice, so only the customer and settings are read. The empty
  // second member makes this an invoice. A failed read is still returned as an error, unlike a
  // document that is not ready.
  Books books{detail, {}, {}, {}};
  TRY(db->Read([&](db::Conn& conn) { return readAround(conn, books); }));
  return facturX(books);
}

Result<std::string> Service::FacturXForCreditNote(const creditnotes::Detail& detail) const {
  // The corrected invoice starts empty and is loaded below, before facturX() needs it for
  // assembly.
  Books books{{}, detail, {}, {}};
  TRY(db->Read([&](db::Conn& conn) -> Status {
    books.detail = TRY(invoices::loadDetail(conn, detail.creditNote.invoiceId));
    return readAround(conn, books);
  }));
  return facturX(books);
}

namespace {

// The document, once readiness finds nothing missing.
Result<Document> ready(const Books& books, const std::string& format) {
  auto c = TRY(check(books, format));
  const auto& problems = c.readiness.problems;
  if (!problems.empty()) {
    // Only the first problem is spelled out and the rest are counted: three problems give the
    // first message followed by "(and 2 more)".
    std::string message = fmt::format("This {} is not ready to send as {}: {}", documentName(books),
                                      c.readiness.formatLabel, problems.front().message);
    if (problems.size() > 1) message += fmt::format(" (and {} more)", problems.size() - 1);
    return Fail(std::move(message), ErrorKind::Invalid);
  }
  // A member of a local is not moved implicitly on return, so without std::move the document would
  // be copied.
  return std::move(c.doc);
}

}  // namespace

Result<std::string> Service::Export(int64_t invoiceId, const std::string& format) const {
  return WriteXml(TRY(ready(TRY(read(*db, invoiceId)), format)));
}

Result<std::string> Service::ExportCreditNote(int64_t creditNoteId,
                                              const std::string& format) const {
  return WriteXml(TRY(ready(TRY(readCreditNote(*db, creditNoteId)), format)));
}

namespace {
// The document number passes through SafePart before it becomes part of a file name.
File fileOf(const Document& doc) {
  return File{filename::Compose("", filename::SafePart(doc.number), ".xml"), WriteXml(doc)};
}
}  // namespace

Result<File> Service::ExportFile(int64_t invoiceId, const std::string& format) const {
  return fileOf(TRY(ready(TRY(read(*db, invoiceId)), format)));
}

Result<File> Service::ExportCreditNoteFile(int64_t creditNoteId, const std::string& format) const {
  return fileOf(TRY(ready(TRY(readCreditNote(*db, creditNoteId)), format)));
}

namespace {

// One table feeds both to_json and Describe, so the JSON and its schema keep the same keys. The
// same holds for kReadiness.
constexpr json::Fields kProblem{
    json::Key("where", &Problem::where),
    json::Key("message", &Problem::message),
};

constexpr json::Fields kReadiness{
    json::Key("format", &Readiness::format),
    json::Key("formatLabel", &Readiness::formatLabel),
    json::Key("problems", &Readiness::problems),
};

}  // namespace

void to_json(json::Json& j, const Problem& v) {
  j = kProblem.Write(v);
}
// The unnamed pointer only selects the overload by type; its value is never used.
json::Ordered Describe(json::Schema& schema, const Problem*) {
  return schema.Record("EInvoiceProblem", kProblem);
}
void to_json(json::Json& j, const Readiness& v) {
  j = kReadiness.Write(v);
}
json::Ordered Describe(json::Schema& schema, const Readiness*) {
  return schema.Record("EInvoiceReadiness", kReadiness);
}

}  // namespace ledgora::einvoice
