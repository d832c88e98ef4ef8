// Our e-invoice writer on the 60-line invoice that bench/einvoice_xml.py
// describes, as XRechnung CII and XRechnung UBL; that script runs this
// program and the peer (npm @e-invoice-eu/core) on the same description and
// prints the ratio.
//
//   bench_einvoice --invoice=INVOICE.json [--out=DIR] [benchmark flags]
//
// The Document is built from the description once; what is timed is the
// writer alone (WriteCii, WriteUbl) and, where the readiness check is built
// in, the check followed by the write, as an export does it. With --out,
// the last file of each syntax is written there as ours-cii.xml and
// ours-ubl.xml.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "einvoice/document.h"
#include "einvoice/readiness.h"
#include "einvoice/writer.h"

namespace {

using namespace ledgora;
using nlohmann::json;

decimal::Decimal number(const json& value) {
  auto parsed = decimal::Parse(value.get<std::string>());
  if (!parsed) throw std::runtime_error(parsed.error().message);
  return *parsed;
}

einvoice::Party party(const json& p) {
  const json& a = p.at("address");
  const json& c = p.at("contact");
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

einvoice::Document document(const json& d) {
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
  const json& pay = d.at("payment");
  doc.payment = {.code = pay.at("code"),
                 .remittance = pay.at("remittance"),
                 .iban = pay.at("iban"),
                 .accountHolder = pay.at("accountHolder"),
                 .bic = pay.at("bic")};
  for (const json& l : d.at("lines")) {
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
  for (const json& t : d.at("taxes")) {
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

einvoice::Document withFormat(einvoice::Document doc, einvoice::Format format) {
  doc.format = format;
  return doc;
}

struct Case {
  const char* suffix;  // "Cii", "Ubl"
  const char* file;    // "ours-cii.xml", …
  einvoice::Format format;
};
constexpr Case kCases[] = {
    {"Cii", "ours-cii.xml", einvoice::Format::XRechnungCii},
    {"Ubl", "ours-ubl.xml", einvoice::Format::XRechnungUbl},
};

void registerWriter(const Case& c, const einvoice::Document& doc) {
  benchmark::RegisterBenchmark((std::string("Write") + c.suffix).c_str(),
                               [doc](benchmark::State& state) {
                                 size_t bytes = 0;
                                 for (auto _ : state) {
                                   std::string xml = einvoice::WriteXml(doc);
                                   bytes = xml.size();
                                   benchmark::DoNotOptimize(xml);
                                 }
                                 state.counters["bytes"] = double(bytes);
                               })
      ->Unit(benchmark::kMicrosecond);
}

// An export refuses a document the readiness check finds problems with,
// so the check runs first, on every export.
void registerCheckAndWrite(const Case& c, const einvoice::Document& doc) {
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

// Takes --name=value out of argv, so Google Benchmark sees only its own flags.
std::string takeFlag(int& argc, char** argv, std::string_view name) {
  std::string prefix = "--" + std::string(name) + "=";
  for (int i = 1; i < argc; ++i) {
    if (std::strncmp(argv[i], prefix.c_str(), prefix.size()) == 0) {
      std::string value = argv[i] + prefix.size();
      for (int j = i; j + 1 < argc; ++j) argv[j] = argv[j + 1];
      --argc;
      return value;
    }
  }
  return {};
}

}  // namespace

int main(int argc, char** argv) {
  std::string invoicePath = takeFlag(argc, argv, "invoice");
  std::string outDir = takeFlag(argc, argv, "out");
  if (invoicePath.empty()) {
    std::fprintf(stderr,
                 "bench_einvoice: give the invoice with --invoice=FILE; "
                 "python3 bench/einvoice_xml.py writes one and runs this with the peer\n");
    return 2;
  }
  einvoice::Document base;
  try {
    std::ifstream in(invoicePath);
    if (!in) throw std::runtime_error("cannot open " + invoicePath);
    base = document(json::parse(in));
  } catch (const std::exception& e) {
    std::fprintf(stderr, "bench_einvoice: cannot read the invoice %s: %s\n", invoicePath.c_str(),
                 e.what());
    return 2;
  }
  for (const Case& c : kCases) {
    einvoice::Document doc = withFormat(base, c.format);
    if (!outDir.empty())
      std::ofstream(outDir + "/" + c.file, std::ios::binary) << einvoice::WriteXml(doc);
    registerWriter(c, doc);
    registerCheckAndWrite(c, doc);
  }
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 2;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
