#include "einvoicing/service.h"

#include <fmt/format.h>

#include "base/file_name.h"
#include "einvoice/writer.h"
#include "invoices/service.h"

namespace ledgora::einvoice {
namespace {

struct Books {
  invoices::Detail detail;
  customers::Customer customer;
  settings::Values business;
};

Status readAround(db::Conn& conn, Books& b) {
  b.customer = TRY(customers::loadByID(conn, b.detail.invoice.customerId));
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

Result<Format> chosenFormat(const std::string& word, const Books& b) {
  std::string chosen = word;
  if (chosen.empty()) chosen = b.customer.einvoiceFormat;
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

struct Checked {
  Document doc;
  Readiness readiness;
};

Result<Checked> check(const Books& books, Format format) {
  Checked c{TRY(Assemble(books.detail, books.customer, books.business, format)), {}};
  c.readiness.format = std::string(FormatWord(format));
  c.readiness.formatLabel = std::string(FormatLabel(format));
  if (books.detail.invoice.status == invoices::kVoid) {
    c.readiness.problems.push_back(
        {"invoice", "This invoice is void. Unvoid it before sending it as an e-invoice."});
  }
  for (auto& p : einvoice::Check(c.doc)) c.readiness.problems.push_back(std::move(p));
  return c;
}

Result<Checked> check(const Service& svc, int64_t invoiceId, const std::string& word) {
  auto books = TRY(read(*svc.db, invoiceId));
  return check(books, TRY(chosenFormat(word, books)));
}

}  // namespace

Result<Readiness> Service::Check(int64_t invoiceId, const std::string& format) const {
  return TRY(check(*this, invoiceId, format)).readiness;
}

Result<std::string> Service::FacturXFor(const invoices::Detail& detail) const {
  Books books{detail, {}, {}};
  TRY(db->Read([&](db::Conn& conn) { return readAround(conn, books); }));
  auto format = chosenFormat("", books);
  if (!format || *format != Format::FacturX) return std::string();
  // An invoice that cannot become an e-invoice still prints; Check says why.
  auto c = check(books, Format::FacturX);
  if (!c || !c->readiness.problems.empty()) return std::string();
  return WriteXml(c->doc);
}

namespace {

// The document, once readiness finds nothing missing.
Result<Document> ready(const Service& svc, int64_t invoiceId, const std::string& format) {
  auto c = TRY(check(svc, invoiceId, format));
  const auto& problems = c.readiness.problems;
  if (!problems.empty()) {
    std::string message = fmt::format("This invoice is not ready to send as {}: {}",
                                      c.readiness.formatLabel, problems.front().message);
    if (problems.size() > 1) message += fmt::format(" (and {} more)", problems.size() - 1);
    return Fail(std::move(message), ErrorKind::Invalid);
  }
  return std::move(c.doc);
}

}  // namespace

Result<std::string> Service::Export(int64_t invoiceId, const std::string& format) const {
  return WriteXml(TRY(ready(*this, invoiceId, format)));
}

Result<File> Service::ExportFile(int64_t invoiceId, const std::string& format) const {
  auto doc = TRY(ready(*this, invoiceId, format));
  return File{filename::Compose("", filename::SafePart(doc.number), ".xml"), WriteXml(doc)};
}

namespace {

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
