// Our e-invoice writer on the 60-line invoice that bench/einvoice_xml.py
// describes, as XRechnung CII and XRechnung UBL; that script runs this
// program and the peer (npm @e-invoice-eu/core) on the same description and
// prints the ratio. bench/facturx_hybrid.py does the same for the Factur-X
// PDF (HybridFacturX).
//
//   bench_einvoice --invoice=INVOICE.json [--out=DIR] [benchmark flags]
//
// The Document is built from the description once; what is timed is the
// writer alone (WriteCii, WriteUbl) and, where the readiness check is built
// in, the check followed by the write, as an export does it. With --out,
// the last file of each syntax is written there as ours-cii.xml and
// ours-ubl.xml, and the Factur-X PDF as ours-facturx.pdf with its XML as
// ours-facturx.xml, beside the plain invoice PDF as ours-invoice.pdf.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "customers/customers.h"
#include "db/open.h"
#include "einvoice/document.h"
#include "einvoice/readiness.h"
#include "einvoice/writer.h"
#include "einvoicing/service.h"
#include "invoices/service.h"
#include "pdf/invoice.h"
#include "pdf/renderers.h"
#include "settings/settings.h"

namespace {

using namespace ledgora;
using JsonValue = nlohmann::json;

// Amounts stand in the description as JSON strings, so they never pass through a double. A JSON
// number makes get throw, and text that does not parse is turned into an exception here; main
// reports both as an unreadable invoice.
decimal::Decimal number(const JsonValue& value) {
  auto parsed = decimal::Parse(value.get<std::string>());
  if (!parsed) throw std::runtime_error(parsed.error().message);
  return *parsed;
}

// Seller and buyer have the same shape. Every key is read with at, which throws when it is
// missing, so an unused field must still be present as an empty string.
einvoice::Party party(const JsonValue& p) {
  const JsonValue& a = p.at("address");
  const JsonValue& c = p.at("contact");
  return {
      .name = p.at("name"),
      .address = {.street = a.at("street"),
                  .line2 = a.at("line2"),
                  .postcode = a.at("postcode"),
                  .city = a.at("city"),
                  .subdivision = a.at("subdivision"),
                  .country = a.at("country")},
      .vatId = p.at("vatId"),
      .taxRegistration = p.at("taxRegistration"),
      .endpoint = {.scheme = p.at("endpoint").at("scheme"), .id = p.at("endpoint").at("id")},
      .contact = {.name = c.at("name"), .phone = c.at("phone"), .email = c.at("email")},
  };
}

// Copies the description as it stands and calculates nothing: net amounts, taxes and totals are
// taken as given. The format is not set here, because one description serves both syntaxes;
// withFormat adds it.
einvoice::Document document(const JsonValue& d) {
  einvoice::Document doc;
  doc.number = d.at("number");
  doc.issueDate = d.at("issueDate");
  doc.dueDate = d.at("dueDate");
  doc.currency = d.at("currency");
  doc.buyerReference = d.at("buyerReference");
  doc.orderReference = d.at("orderReference");
  doc.deliveryDate = d.at("deliveryDate");
  doc.notes = d.at("notes").get<std::vector<std::string>>();
  doc.paymentTerms = d.at("paymentTerms");
  doc.seller = party(d.at("seller"));
  doc.buyer = party(d.at("buyer"));
  const JsonValue& pay = d.at("payment");
  doc.payment = {.code = pay.at("code"),
                 .remittance = pay.at("remittance"),
                 .iban = pay.at("iban"),
                 .accountHolder = pay.at("accountHolder"),
                 .bic = pay.at("bic")};
  for (const JsonValue& l : d.at("lines")) {
    doc.lines.push_back({.id = l.at("id"),
                         .name = l.at("name"),
                         .quantity = number(l.at("quantity")),
                         .unitCode = l.at("unitCode"),
                         .unitPrice = number(l.at("unitPrice")),
                         .discountPercent = number(l.at("discountPercent")),
                         .netAmount = number(l.at("netAmount")),
                         .category = l.at("category"),
                         .ratePercent = number(l.at("ratePercent"))});
  }
  // Both exemption keys must exist in each tax entry, even when empty. storeInBooks later takes an
  // entry with both empty as having no exemption.
  for (const JsonValue& t : d.at("taxes")) {
    doc.taxes.push_back({.category = t.at("category"),
                         .ratePercent = number(t.at("ratePercent")),
                         .taxable = number(t.at("taxable")),
                         .tax = number(t.at("tax")),
                         .exemptionReason = t.at("exemptionReason"),
                         .exemptionCode = t.at("exemptionCode")});
  }
  doc.lineTotal = number(d.at("lineTotal"));
  doc.taxTotal = number(d.at("taxTotal"));
  doc.grandTotal = number(d.at("grandTotal"));
  doc.paid = number(d.at("paid"));
  doc.due = number(d.at("due"));
  return doc;
}

// Takes the document by value, so the caller's copy keeps its own format and can be used again for
// the next syntax.
einvoice::Document withFormat(einvoice::Document doc, einvoice::Format format) {
  doc.format = format;
  return doc;
}

// One row for each syntax. The suffix completes the benchmark names, as in "WriteCii" or
// "ExportFromBooksCii"; the file name is used only with --out.
struct Case {
  const char* suffix;  // "Cii", "Ubl"
  const char* file;    // "ours-cii.xml", …
  einvoice::Format format;
};
constexpr Case kCases[] = {
    {"Cii", "ours-cii.xml", einvoice::Format::XRechnungCii},
    {"Ubl", "ours-ubl.xml", einvoice::Format::XRechnungUbl},
};

// The lambda holds its own copy of the document. It runs from RunSpecifiedBenchmarks, long after
// the loop variable in main that doc refers to is gone.
void registerWriter(const Case& c, const einvoice::Document& doc) {
  benchmark::RegisterBenchmark((std::string("Write") + c.suffix).c_str(),
                               [doc](benchmark::State& state) {
                                 size_t bytes = 0;
                                 for (auto _ : state) {
                                   // The format stored in the document is all that tells the CII
                                   // run from the UBL run.
                                   std::string xml = einvoice::WriteXml(doc);
                                   bytes = xml.size();
                                   benchmark::DoNotOptimize(xml);
                                 }
                                 // Set after the loop, so it is not timed; it gives the size of
                                 // the last file written.
                                 state.counters["bytes"] = double(bytes);
                               })
      ->Unit(benchmark::kMicrosecond);
}

// An export refuses a document the readiness check finds problems with,
// so the check runs first, on every export.
void registerCheckAndWrite(const Case& c, const einvoice::Document& doc) {
  // This check runs once, at registration, and only prints. The benchmark is registered even when
  // problems are found, but its loop then times the check alone, so a message here means the
  // figure does not include a write.
  for (const auto& problem : einvoice::Check(doc))
    std::fprintf(stderr, "bench_einvoice: the readiness check finds a problem (%s): %s\n",
                 problem.where.c_str(), problem.message.c_str());
  benchmark::RegisterBenchmark((std::string("CheckAndWrite") + c.suffix).c_str(),
                               [doc](benchmark::State& state) {
                                 for (auto _ : state) {
                                   auto problems = einvoice::Check(doc);
                                   benchmark::DoNotOptimize(problems);
                                   if (problems.empty()) {
                                     std::string xml = einvoice::WriteXml(doc);
                                     benchmark::DoNotOptimize(xml);
                                   }
                                 }
                               })
      ->Unit(benchmark::kMicrosecond);
}

// The same invoice stored in real books, so an export also reads the invoice,
// its customer and the settings, and builds the document from them.
struct StoredBooks {
  // A temporary folder made by storeInBooks. main removes it at the end, after closing the
  // database.
  std::filesystem::path dir;
  std::shared_ptr<db::Db> db;
  // The e-invoice service is given the address of this member, so a StoredBooks must stay where it
  // was built. That is why it is handed around by unique_ptr or by reference.
  settings::Service settings;
  einvoice::Service einvoices;
  int64_t invoiceId = 0;
};

// Turns an Error into an exception and never returns normally, so callers may use the result
// straight after their check.
void fail(const std::string& what, const Error& e) {
  throw std::runtime_error(what + ": " + e.message);
}

// The books number the invoice as the description does: "RE-2027-0042" is
// the prefix "RE-2027-" and the counter 42 written with four digits.
settings::Values numbering(const std::string& number) {
  // For "RE-2027-0042" the last character that is not a digit is the dash at index 7, so from is
  // 8. For a number made of digits alone the search gives npos, and adding 1 wraps it to 0, which
  // leaves an empty prefix.
  size_t from = number.find_last_not_of("0123456789") + 1;
  if (from >= number.size())
    throw std::runtime_error("the invoice number " + number + " does not end in digits");
  std::string digits = number.substr(from);
  // stoll turns "0042" into 42 and loses the zeros, so the width of 4 is saved beside it as the
  // padding.
  return {{"INVOICE_NUMBER_PREFIX", number.substr(0, from)},
          {"INVOICE_NUMBER_NEXT", std::to_string(std::stoll(digits))},
          {"INVOICE_NUMBER_PADDING", std::to_string(digits.size())}};
}

// Fills new books in the order the records depend on each other: business settings, numbering,
// customer, then the invoice that needs all three. Any failure is thrown, and main ends the
// program before anything is timed.
std::unique_ptr<StoredBooks> storeInBooks(const einvoice::Document& doc) {
  auto b = std::make_unique<StoredBooks>();
  char name[] = "/tmp/ledgora-bench-books-XXXXXX";
  // mkdtemp writes the folder's real name over the X characters, so name has to be a writable
  // array and not a string literal.
  if (!mkdtemp(name)) throw std::runtime_error("cannot make a folder for the books");
  b->dir = name;
  auto opened = db::Open(b->dir);
  if (!opened) fail("open the books", opened.error());
  b->db = *opened;
  b->settings = settings::Service{b->db};
  const auto& s = doc.seller;
  auto saved = b->settings.SetMany({{"COMPANY_NAME", s.name},
                                    {"COMPANY_EMAIL", s.contact.email},
                                    {"COMPANY_PHONE", s.contact.phone},
                                    {"COMPANY_STREET", s.address.street},
                                    {"COMPANY_POSTCODE", s.address.postcode},
                                    {"COMPANY_CITY", s.address.city},
                                    {"COMPANY_COUNTRY", s.address.country},
                                    {"COMPANY_VAT_ID", s.vatId},
                                    {"COMPANY_TAX_ID", s.taxRegistration},
                                    {"EINVOICE_CONTACT_NAME", s.contact.name},
                                    {"EINVOICE_ENDPOINT_SCHEME", s.endpoint.scheme},
                                    {"EINVOICE_ENDPOINT_ID", s.endpoint.id},
                                    {"BANK_IBAN", doc.payment.iban},
                                    {"BANK_BIC", doc.payment.bic},
                                    {"BANK_ACCOUNT_HOLDER", doc.payment.accountHolder},
                                    {"REGIONAL_DEFAULT_CURRENCY", doc.currency}});
  if (!saved) fail("save the business", saved.error());
  // Must come before the invoice is created, because the invoice input carries no number of its
  // own. The comparison with doc.number further down confirms that the counter was used.
  auto numbered = b->settings.SetMany(numbering(doc.number));
  if (!numbered) fail("number the invoice", numbered.error());
  customers::Service customerSvc{b->db};
  const auto& by = doc.buyer;
  customers::CreateInput buyer;
  buyer.name = by.name;
  buyer.email = by.contact.email;
  buyer.defaultCurrencyCode = doc.currency;
  buyer.addressStreet = by.address.street;
  buyer.addressPostcode = by.address.postcode;
  buyer.addressCity = by.address.city;
  buyer.addressCountry = by.address.country;
  buyer.vatId = by.vatId;
  buyer.endpointScheme = by.endpoint.scheme;
  buyer.endpointId = by.endpoint.id;
  auto customer = customerSvc.Create(buyer);
  if (!customer) fail("add the customer", customer.error());
  invoices::CreateInput in;
  in.customerId = customer->id;
  in.issueDate = doc.issueDate;
  in.dueDate = doc.dueDate;
  in.currencyCode = doc.currency;
  in.status = "sent";
  in.buyerReference = doc.buyerReference;
  in.orderReference = doc.orderReference;
  in.deliveryDate = doc.deliveryDate;
  for (const auto& l : doc.lines) {
    // The line's net amount is not handed over. The stored total therefore comes from the books'
    // own arithmetic, which makes the comparison with the description's grand total below a real
    // check.
    in.lines.push_back({l.name, l.quantity.String(), l.unitPrice.String(),
                        l.discountPercent.String(), "", l.ratePercent.String(), l.unitCode,
                        l.category});
  }
  for (const auto& t : doc.taxes)
    if (!t.exemptionCode.empty() || !t.exemptionReason.empty())
      in.vatExemptions.push_back({t.category, t.exemptionCode, t.exemptionReason});
  invoices::Service invoiceSvc{b->db, nullptr, &b->settings};
  auto made = invoiceSvc.Create(in);
  if (!made) fail("add the invoice", made.error());
  // Totals are compared as text, so two spellings are accepted: exactly two decimals, as in
  // "1234.50", or the form the decimal itself gives. Any other text stops the program, since the
  // stored invoice would not be the one described.
  if (made->invoice.total != doc.grandTotal.StringFixed(2) &&
      made->invoice.total != doc.grandTotal.String())
    throw std::runtime_error("the stored invoice's total " + made->invoice.total +
                             " is not the description's " + doc.grandTotal.String());
  if (made->invoice.number != doc.number)
    throw std::runtime_error("the stored invoice is numbered " + made->invoice.number + ", not " +
                             doc.number);
  b->invoiceId = made->invoice.id;
  // Given the address of the settings inside the heap object, which stays valid when the
  // unique_ptr is returned.
  b->einvoices = einvoice::Service{b->db, &b->settings};
  return b;
}

void registerExportFromBooks(const Case& c, StoredBooks& books) {
  std::string word(einvoice::FormatWord(c.format));
  // One export before timing brings out any failure while it can still stop the program. The timed
  // loop relies on this and does not look at its own results.
  auto first = books.einvoices.Export(books.invoiceId, word);
  if (!first) fail("export from the books", first.error());
  benchmark::RegisterBenchmark((std::string("ExportFromBooks") + c.suffix).c_str(),
                               [&books, word](benchmark::State& state) {
                                 for (auto _ : state) {
                                   auto xml = books.einvoices.Export(books.invoiceId, word);
                                   benchmark::DoNotOptimize(xml);
                                 }
                               })
      ->Unit(benchmark::kMicrosecond);
}

// What the Factur-X PDF is made from, read from the books once: the peer is
// handed its invoice data in memory too.
struct HybridInputs {
  invoices::Detail detail;
  customers::Customer customer;
  settings::Values business;
  pdf::RenderContext ctx;
};

HybridInputs readHybridInputs(const StoredBooks& books) {
  HybridInputs in;
  // All records are read within one Read call. TRY leaves the lambda at the first error, which
  // then arrives in read and is thrown below.
  auto read = books.db->Read([&](db::Conn& conn) -> Status {
    in.detail = TRY(invoices::loadDetail(conn, books.invoiceId));
    // The customer's id is known only from the invoice, so the detail has to be loaded first.
    in.customer = TRY(customers::loadByID(conn, in.detail.invoice.customerId));
    // Only the settings named by BusinessKeys are collected, as the map that Assemble takes for
    // the seller's side.
    for (const auto& key : einvoice::BusinessKeys())
      in.business[key] = TRY(settings::GetTx(conn, key));
    return {};
  });
  if (!read) fail("read the invoice from the books", read.error());
  auto ctx = pdf::BuildRenderContext(books.settings, "");
  if (!ctx) fail("read the PDF settings", ctx.error());
  in.ctx = std::move(*ctx);
  // Has to follow the assignment of the whole context above, which would otherwise overwrite the
  // address.
  in.ctx.customerAddress = customers::PostalAddress(in.customer);
  return in;
}

struct Hybrid {
  std::string xml;
  std::string pdf;
};

// As a saved Factur-X invoice is made: the e-invoice assembled from the
// records, checked, written as CII, and the invoice PDF drawn carrying it.
Result<Hybrid> makeHybrid(const HybridInputs& in) {
  // The format is passed to Assemble here, so this path does not use withFormat. TRY hands an
  // error on to the caller, which either skips the benchmark or throws.
  auto doc =
      TRY(einvoice::Assemble(in.detail, in.customer, in.business, einvoice::Format::FacturX));
  auto problems = einvoice::Check(doc);
  // Only the first problem is named in the error, even when the check found several.
  if (!problems.empty())
    return Fail("the invoice is not ready as Factur-X: " + problems.front().message);
  // The XML must be complete before the PDF is drawn, because RenderInvoice takes it as an
  // argument and the PDF carries it.
  Hybrid h{einvoice::WriteXml(doc), {}};
  h.pdf = TRY(pdf::RenderInvoice(in.ctx, in.detail, h.xml));
  return h;
}

void registerHybrid(const HybridInputs& in) {
  // The inputs are captured by reference, so they have to live until the benchmarks have run; main
  // keeps them in a local variable for its whole length.
  benchmark::RegisterBenchmark("HybridFacturX", [&in](benchmark::State& state) {
    size_t bytes = 0;
    for (auto _ : state) {
      auto made = makeHybrid(in);
      if (!made) {
        // SkipWithError marks the run as failed but does not leave the function, so the return is
        // needed.
        state.SkipWithError(made.error().message.c_str());
        return;
      }
      bytes = made->pdf.size();
      benchmark::DoNotOptimize(made);
    }
    state.counters["bytes"] = double(bytes);
  })->Unit(benchmark::kMicrosecond);
}

// The Factur-X PDF and its XML, and the plain invoice PDF the peer is given
// to carry its XML.
void writeHybridFiles(const HybridInputs& in, const std::string& outDir) {
  auto made = makeHybrid(in);
  if (!made) fail("make the Factur-X PDF", made.error());
  // The same call without the XML argument draws the invoice PDF that carries no e-invoice.
  auto plain = pdf::RenderInvoice(in.ctx, in.detail);
  if (!plain) fail("draw the invoice PDF", plain.error());
  std::ofstream(outDir + "/ours-facturx.pdf", std::ios::binary) << made->pdf;
  std::ofstream(outDir + "/ours-facturx.xml", std::ios::binary) << made->xml;
  std::ofstream(outDir + "/ours-invoice.pdf", std::ios::binary) << *plain;
}

// Takes --name=value out of argv, so Google Benchmark sees only its own flags.
std::string takeFlag(int& argc, char** argv, std::string_view name) {
  // The prefix includes the equals sign, so a bare "--out" does not match. It stays in argv and is
  // later reported as unrecognized.
  std::string prefix = "--" + std::string(name) + "=";
  for (int i = 1; i < argc; ++i) {
    if (std::strncmp(argv[i], prefix.c_str(), prefix.size()) == 0) {
      std::string value = argv[i] + prefix.size();
      // Closes the gap by moving later arguments one place left: "prog --out=d --x" becomes "prog
      // --x" and argc drops from 3 to 2. The value is copied first because argv[i] is overwritten.
      // Only the first match is taken.
      for (int j = i; j + 1 < argc; ++j) argv[j] = argv[j + 1];
      --argc;
      return value;
    }
  }
  // An absent flag and one with nothing after the equals sign both give an empty string, and main
  // treats them alike.
  return {};
}

}  // namespace

int main(int argc, char** argv) {
  // Both flags must be taken out before Google Benchmark looks at argv, or it would reject them.
  std::string invoicePath = takeFlag(argc, argv, "invoice");
  std::string outDir = takeFlag(argc, argv, "out");
  if (invoicePath.empty()) {
    std::fprintf(stderr,
                 "bench_einvoice: give the invoice with --invoice=FILE; "
                 "python3 bench/einvoice_xml.py writes one and runs this with the peer\n");
    return 2;
  }
  einvoice::Document base;
  // Covers a file that cannot be opened, broken JSON, missing keys and amounts that do not parse;
  // each ends with exit code 2.
  try {
    std::ifstream in(invoicePath);
    if (!in) throw std::runtime_error("cannot open " + invoicePath);
    base = document(JsonValue::parse(in));
  } catch (const std::exception& e) {
    std::fprintf(stderr, "bench_einvoice: cannot read the invoice %s: %s\n", invoicePath.c_str(),
                 e.what());
    return 2;
  }
  std::unique_ptr<StoredBooks> books;
  HybridInputs hybrid;
  try {
    books = storeInBooks(base);
    hybrid = readHybridInputs(*books);
    // Done before the benchmarks are registered, so a PDF that cannot be made stops the program
    // early and writing the files is never timed.
    if (!outDir.empty()) writeHybridFiles(hybrid, outDir);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "bench_einvoice: %s\n", e.what());
    return 2;
  }
  // Registers three benchmarks for each syntax. Every pass starts from the unchanged base and sets
  // only the format.
  for (const Case& c : kCases) {
    einvoice::Document doc = withFormat(base, c.format);
    if (!outDir.empty())
      std::ofstream(outDir + "/" + c.file, std::ios::binary) << einvoice::WriteXml(doc);
    registerWriter(c, doc);
    registerCheckAndWrite(c, doc);
    registerExportFromBooks(c, *books);
  }
  registerHybrid(hybrid);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 2;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  // The database is closed before its folder is deleted, so no open file is removed from under it.
  books->db->Close();
  std::filesystem::remove_all(books->dir);
  return 0;
}
