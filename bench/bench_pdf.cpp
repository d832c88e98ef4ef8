// Invoice PDF rendering beside two peers drawing the same document, all
// measured in this run on this machine: Python's reportlab
// (bench/pdf_reportlab.py) and Chromium's headless print-to-PDF of the same
// invoice as an HTML page, one browser reused for every document as web
// invoicing tools run it (bench/pdf_chromium.py).
//
// The document: a 60-line invoice that flows onto three pages, with a PNG
// logo (alpha channel), notes, a pay-now link and a payment-details box;
// once with a Latin customer name (core fonts only) and once with a Greek
// one (the Unicode font embedded as a subset). Ours is the archival
// PDF/A-3 invoice carrying its Factur-X XML (InvoicePdf/latin, /greek); the
// same invoice in the older unembedded form without XML is timed beside it
// (/latin-plain, /greek-plain), and the archival one again with a customer
// name, notes and tax ID that change per document, so no font subset is
// found ready made (/latin-cold, /greek-cold). Google Benchmark reports our
// time per document; the comparison then alternates ours and the peer for
// a few rounds of CPU time each (the machine may be shared) and prints the
// medians: documents per second, bytes per document, and the ratios
// ours/peer (speed above 1 means faster, size below 1 means smaller).
// Chromium's CPU time is that of its whole process tree; its wall-clock
// rate is printed beside it. Without /usr/bin/chromium that peer is skipped.
// With --no_peers only our own figures are taken (for profiling); with
// --peer_files only the peers' input and our documents are written.
// bench/pdf_archival.py runs the full comparison of the archival invoice.
#include <benchmark/benchmark.h>
#include <png.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "customers/customers.h"
#include "einvoice/writer.h"
#include "einvoicing/service.h"
#include "pdf/invoice.h"

namespace {

namespace fs = std::filesystem;
using namespace ledgora;

const fs::path& workDir() {
  static const fs::path dir = [] {
    fs::path d = fs::temp_directory_path() / fmt::format("ledgora-bench-pdf-{}", ::getpid());
    fs::create_directories(d);
    return d;
  }();
  return dir;
}

// A 360 × 96 logo: an anti-aliased disc in the accent colour with a white
// mark, and a dark word-mark of bars, on a transparent background.
std::string writeLogo() {
  const int w = 360, h = 96;
  std::vector<uint8_t> px(size_t(w) * h * 4, 0);
  auto put = [&](int x, int y, int r, int g, int b, double a) {
    if (a <= 0) return;
    uint8_t* p = &px[(size_t(y) * w + x) * 4];
    p[0] = uint8_t(r);
    p[1] = uint8_t(g);
    p[2] = uint8_t(b);
    p[3] = uint8_t(std::lround(std::min(a, 1.0) * 255));
  };
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      double d = std::hypot(x - 47.5, y - 47.5);
      double disc = std::clamp(44.5 - d, 0.0, 1.0);
      bool mark = std::abs(x - 47.5) < (y - 22) * 0.45 && y > 22 && y < 72;
      if (disc > 0) mark ? put(x, y, 255, 255, 255, disc) : put(x, y, 91, 72, 204, disc);
      // Word-mark: letter-like bars.
      int col = (x - 110) / 26, within = (x - 110) % 26;
      if (x >= 110 && col < 9 && within < 18 && y >= 30 && y < 66) {
        bool stem = within < 6 || within >= 12 || (y >= 30 && y < 36) || (col % 3 == 1 && y >= 60);
        if (stem) put(x, y, 15, 23, 42, 1);
      }
    }
  }
  png_image img{};
  img.version = PNG_IMAGE_VERSION;
  img.width = w;
  img.height = h;
  img.format = PNG_FORMAT_RGBA;
  std::string path = (workDir() / "logo.png").string();
  png_image_write_to_file(&img, path.c_str(), 0, px.data(), 0, nullptr);
  return path;
}

pdf::RenderContext benchContext(const std::string& logo) {
  pdf::RenderContext ctx;
  settings::CompanySettings& c = ctx.company;
  c.name = "Northwind Studio Ltd";
  c.email = "billing@northwind.example";
  c.phone = "+44 20 7946 0000";
  c.website = "northwind.example";
  c.address = "12 Harbour Road\nSuite 4\nBristol BS1 4XX\nUnited Kingdom";
  c.taxId = "GB 123 4567 89";
  c.logoPath = logo;
  c.paymentDetails =
      "Bank: First Example Bank\nAccount name: Northwind Studio Ltd\nIBAN: GB00 TEST 1234 5678 "
      "9012 34   BIC: TESTGB2L";
  c.paymentLinkUrl = "https://pay.example.com/inv/INV-2024-0042";
  ctx.accentHex = "#5b48cc";
  ctx.dateFormat = "DD/MM/YYYY";
  ctx.numberFormat = "1,234.56";
  ctx.logoSize = "small";
  return ctx;
}

invoices::Detail benchInvoice(bool greek) {
  static const char* kDescriptions[] = {
      "Brand identity workshop",
      "Logo design, three concepts and two rounds of revisions, final artwork in all formats",
      "Website hosting (monthly)",
      "Product photography, studio day",
      "Copywriting for the spring campaign landing pages",
      "Print management",
      "Social media templates",
      "Accessibility review of the checkout flow with a written report and fixes",
      "Domain renewal",
      "Project management",
  };
  invoices::Detail d;
  invoices::Invoice& inv = d.invoice;
  inv.number = "INV-2024-0042";
  inv.status = "sent";
  inv.customerName = greek ? "Αθηνά Παπαδοπούλου" : "Acme Widgets GmbH";
  inv.customerEmail = "accounts@acme.example";
  inv.customerBillingAddress = "Industriestrasse 7\n80331 Munich\nGermany";
  inv.issueDate = "2024-05-01";
  inv.dueDate = "2024-05-31";
  inv.currencyCode = "EUR";
  inv.notes =
      "Thank you for your order. Please quote the invoice number with your payment.\nWork "
      "delivered between 1 and 30 April 2024.";
  long cents = 0, tax = 0;
  for (int i = 0; i < 60; ++i) {
    invoices::Line l;
    l.position = i;
    l.description = kDescriptions[i % 10];
    long qty = 1 + i % 4;
    long price = 4500 + 1375 * (i % 7);
    long disc = i % 5 == 0 ? 10 : 0;
    long sub = qty * price * (100 - disc) / 100;
    long t = sub * 19 / 100;
    l.quantity = std::to_string(qty);
    l.unitPrice = fmt::format("{}.{:02d}", price / 100, price % 100);
    l.discountPercent = std::to_string(disc);
    l.taxLabel = i % 9 == 4 ? "Reduced rate for printed matter" : "VAT";
    l.taxRatePercent = "19";
    l.lineSubtotal = fmt::format("{}.{:02d}", sub / 100, sub % 100);
    l.lineTax = fmt::format("{}.{:02d}", t / 100, t % 100);
    l.lineTotal = fmt::format("{}.{:02d}", (sub + t) / 100, (sub + t) % 100);
    cents += sub;
    tax += t;
    d.lines.push_back(l);
  }
  auto money = [](long c) { return fmt::format("{}.{:02d}", c / 100, c % 100); };
  inv.subtotal = money(cents);
  inv.taxTotal = money(tax);
  inv.total = money(cents + tax);
  inv.amountPaid = "0";
  inv.balance = inv.total;
  return d;
}

// The business as the e-invoice reads it: the printed company of
// benchContext.
settings::Values benchBusiness() {
  return {{"COMPANY_NAME", "Northwind Studio Ltd"},
          {"COMPANY_EMAIL", "billing@northwind.example"},
          {"COMPANY_PHONE", "+44 20 7946 0000"},
          {"COMPANY_TAX_ID", "GB 123 4567 89"},
          {"COMPANY_STREET", "12 Harbour Road"},
          {"COMPANY_ADDRESS_LINE2", "Suite 4"},
          {"COMPANY_POSTCODE", "BS1 4XX"},
          {"COMPANY_CITY", "Bristol"},
          {"COMPANY_COUNTRY", "GB"},
          {"COMPANY_VAT_ID", "GB123456789"},
          {"BANK_IBAN", "GB00 TEST 1234 5678 9012 34"},
          {"BANK_BIC", "TESTGB2L"},
          {"BANK_ACCOUNT_HOLDER", "Northwind Studio Ltd"},
          {"EINVOICE_DEFAULT_FORMAT", "facturx"},
          {"EINVOICE_CONTACT_NAME", "Northwind Studio Ltd"}};
}

// The invoice's CII as its PDF carries it, made once per case outside the
// timing. The bench business's made-up IBAN and its pound VAT currency
// leave readiness with complaints, but the XML has every line, party, tax
// and total a ready one has: the same size and shape.
std::string facturxOf(const invoices::Detail& d) {
  customers::Customer buyer;
  buyer.name = d.invoice.customerName;
  buyer.email = d.invoice.customerEmail;
  buyer.defaultCurrencyCode = d.invoice.currencyCode;
  buyer.addressStreet = "Industriestrasse 7";
  buyer.addressPostcode = "80331";
  buyer.addressCity = "Munich";
  buyer.addressCountry = "DE";
  buyer.vatId = "DE123456789";
  auto doc = einvoice::Assemble(d, buyer, benchBusiness(), einvoice::Format::FacturX);
  if (!doc) {
    std::fprintf(stderr, "bench_pdf: cannot make the invoice's CII: %s\n",
                 doc.error().message.c_str());
    std::exit(1);
  }
  return einvoice::WriteXml(*doc);
}

// How a case draws its invoice.
enum class Form {
  Archival,  // PDF/A-3 carrying factur-x.xml
  Plain,     // the older unembedded form, no XML
  Cold,      // Archival, with other characters in every document
};

struct Case {
  const char* name;
  bool greek;
  Form form;
};

const Case kAllCases[] = {
    {"latin", false, Form::Archival},    {"greek", true, Form::Archival},
    {"latin-plain", false, Form::Plain}, {"greek-plain", true, Form::Plain},
    {"latin-cold", false, Form::Cold},   {"greek-cold", true, Form::Cold},
};

// Accented letters the bench invoice draws nowhere else.
const char* const kUnusedLetters[] = {"À", "Á", "Â", "Ã", "Ä", "Å", "Æ", "Ç",
                                      "È", "É", "Ê", "Ë", "Ì", "Í", "Î", "Ï"};

// Gives document `n` (1 … 65535) of a cold case its own set of those letters
// in the customer name (Helvetica-Bold), the notes (Helvetica) and the tax ID
// (Courier), so each of those fonts needs a subset no earlier document made.
// Only Courier-Bold, which draws the figures, is found ready.
void makeDistinct(pdf::RenderContext& ctx, invoices::Detail& d, const pdf::RenderContext& baseCtx,
                  const invoices::Detail& base, unsigned n) {
  std::string letters = " ";
  for (unsigned bit = 0; bit < std::size(kUnusedLetters); ++bit)
    if (n & (1u << bit)) letters += kUnusedLetters[bit];
  d.invoice.customerName = base.invoice.customerName + letters;
  d.invoice.notes = *base.invoice.notes + letters;
  ctx.company.taxId = baseCtx.company.taxId + letters;
}

// Pages as pdfinfo counts them (the page tree sits in a compressed object
// stream); 0 when it cannot tell.
int pageCount(const std::string& pdf) {
  fs::path file = workDir() / "count.pdf";
  std::ofstream(file, std::ios::binary) << pdf;
  int pages = 0;
  if (FILE* p = ::popen(fmt::format("pdfinfo '{}' 2>/dev/null", file.string()).c_str(), "r")) {
    char line[256];
    while (fgets(line, sizeof line, p))
      if (std::sscanf(line, "Pages: %d", &pages) == 1) break;
    ::pclose(p);
  }
  return pages;
}

// The same document as the peer's input: texts formatted as ours shows them.
nlohmann::json peerInput(const pdf::RenderContext& ctx, const invoices::Detail& d) {
  const invoices::Invoice& inv = d.invoice;
  auto [boxW, boxH] = pdf::LogoBox(ctx.logoSize);
  double natW = 360, natH = 96;  // pixels at 72 dpi: millimetres scale alike
  double scale = std::min(boxW / natW, boxH / natH);
  nlohmann::json lines = nlohmann::json::array();
  for (const invoices::Line& l : d.lines) {
    lines.push_back({{"description", l.description},
                     {"quantity", ctx.Quantity(l.quantity)},
                     {"unitPrice", ctx.UnitPrice(l.unitPrice)},
                     {"discount", ctx.Quantity(l.discountPercent)},
                     {"tax", (l.taxLabel == "VAT" ? "VAT " : "Reduced... ") +
                                 ctx.Quantity(l.taxRatePercent) + "%"},
                     {"total", ctx.Money(l.lineTotal)}});
  }
  const settings::CompanySettings& c = ctx.company;
  return {{"company",
           {{"name", c.name},
            {"email", c.email},
            {"phone", c.phone},
            {"website", c.website},
            {"address", c.address},
            {"taxId", c.taxId}}},
          {"footer", pdf::defaultInvoiceFooter(c)},
          {"accent", ctx.accentHex},
          {"logo", c.logoPath},
          {"logoWidth", natW * scale},
          {"logoHeight", natH * scale},
          {"number", inv.number},
          {"status", inv.status},
          {"customerName", inv.customerName},
          {"customerEmail", inv.customerEmail},
          {"customerAddress", inv.customerBillingAddress},
          {"issued", ctx.FormatDate(inv.issueDate)},
          {"due", ctx.FormatDate(inv.dueDate)},
          {"currency", inv.currencyCode},
          {"lines", lines},
          {"notes", *inv.notes},
          {"subtotal", ctx.Money(inv.subtotal)},
          {"taxTotal", ctx.Money(inv.taxTotal)},
          {"total", ctx.Money(inv.total)},
          {"payLink", c.paymentLinkUrl},
          {"paymentDetails", c.paymentDetails}};
}

const std::pair<const char*, bool> kCases[] = {{"latin", false}, {"greek", true}};

struct Figures {
  double docsPerSecond = 0;
  double bytes = 0;
  int pages = 0;
};

std::map<std::string, Figures>& ours() {
  static std::map<std::string, Figures> all;
  return all;
}

void renderInvoice(benchmark::State& state, const Case& c) {
  pdf::RenderContext base = benchContext((workDir() / "logo.png").string());
  base.archival = c.form != Form::Plain;
  invoices::Detail d = benchInvoice(c.greek);
  const invoices::Detail baseDetail = d;
  std::string xml = c.form == Form::Plain ? std::string() : facturxOf(d);
  pdf::RenderContext ctx = base;
  std::string last;
  unsigned n = 0;
  for (auto _ : state) {
    // Three string edits: nothing beside drawing a document.
    if (c.form == Form::Cold) makeDistinct(ctx, d, base, baseDetail, n++ % 65535 + 1);
    auto out = pdf::RenderInvoice(ctx, d, xml);
    if (!out) {
      state.SkipWithError(out.error().message.c_str());
      return;
    }
    last = std::move(*out);
    benchmark::DoNotOptimize(last.data());
  }
  state.SetItemsProcessed(state.iterations());
  state.counters["bytes"] = double(last.size());
  state.counters["pages"] = pageCount(last);
}

class CaptureReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& r : runs) {
      if (r.run_type != Run::RT_Iteration || r.error_occurred) continue;
      std::string name = r.benchmark_name();  // "InvoicePdf/latin/min_time:2.000"
      size_t from = name.find('/') + 1;
      std::string key = name.substr(from, name.find('/', from) - from);
      Figures& f = ours()[key];
      auto it = r.counters.find("items_per_second");
      if (it != r.counters.end()) f.docsPerSecond = it->second.value;
      f.bytes = r.counters.at("bytes").value;
      f.pages = int(r.counters.at("pages").value);
    }
  }
};

// CPU time of this process, the clock the peer uses too: the machine may be
// shared, and wall time would charge either side for the other's load.
double cpuSeconds() {
  timespec t;
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return double(t.tv_sec) + t.tv_nsec * 1e-9;
}

Figures measureOurs(const pdf::RenderContext& ctx, const invoices::Detail& d, double seconds) {
  Figures f;
  std::string xml = facturxOf(d);
  std::string last;
  for (int i = 0; i < 3; ++i) last = *pdf::RenderInvoice(ctx, d, xml);
  int count = 0;
  double start = cpuSeconds(), elapsed = 0;
  do {
    last = *pdf::RenderInvoice(ctx, d, xml);
    ++count;
    elapsed = cpuSeconds() - start;
  } while (elapsed < seconds || count < 5);
  f.docsPerSecond = count / elapsed;
  f.bytes = double(last.size());
  f.pages = pageCount(last);
  return f;
}

// Runs a peer script and parses the JSON object it prints; discarded when it
// fails.
nlohmann::json runPeer(const std::string& cmd) {
  std::string output;
  if (FILE* p = ::popen(cmd.c_str(), "r")) {
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0) output.append(buf, n);
    if (::pclose(p) != 0) output.clear();
  }
  return nlohmann::json::parse(output, nullptr, false);
}

// The peers' input (invoice.json) and our documents in the work folder:
// ours-CASE.pdf for every case, the XML the archival ones carry as
// ours-CASE.xml, and a cold case's first two documents as
// ours-CASE-1.pdf and -2.pdf. Returns the input's path.
fs::path writePeerFiles(const pdf::RenderContext& ctx) {
  nlohmann::json input;
  for (auto [name, greek] : kCases) input[name] = peerInput(ctx, benchInvoice(greek));
  auto write = [](const std::string& file, const std::string& bytes) {
    std::ofstream(workDir() / file, std::ios::binary) << bytes;
  };
  for (const Case& c : kAllCases) {
    pdf::RenderContext caseCtx = ctx;
    caseCtx.archival = c.form != Form::Plain;
    invoices::Detail d = benchInvoice(c.greek);
    std::string xml = c.form == Form::Plain ? std::string() : facturxOf(d);
    std::string prefix = std::string("ours-") + c.name;
    if (!xml.empty()) write(prefix + ".xml", xml);
    write(prefix + ".pdf", *pdf::RenderInvoice(caseCtx, d, xml));
    if (c.form != Form::Cold) continue;
    const pdf::RenderContext baseCtx = caseCtx;
    const invoices::Detail base = d;
    for (unsigned n : {1u, 2u}) {
      makeDistinct(caseCtx, d, baseCtx, base, n);
      write(fmt::format("{}-{}.pdf", prefix, n), *pdf::RenderInvoice(caseCtx, d, xml));
    }
  }
  fs::path path = workDir() / "invoice.json";
  std::ofstream(path) << input.dump();
  return path;
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  std::string logo = writeLogo();
  for (const Case& c : kAllCases)
    benchmark::RegisterBenchmark((std::string("InvoicePdf/") + c.name).c_str(), renderInvoice, c)
        ->Unit(benchmark::kMicrosecond);
  benchmark::Initialize(&argc, argv);
  // --no_peers: our figures alone, for profiling this process.
  // --peer_files: only writes the peers' input and our documents, and prints
  // the folder (for bench/pdf_archival.py, which runs the rounds itself).
  std::string_view mode = argc > 1 ? argv[1] : "";
  if (mode == "--peer_files") {
    writePeerFiles(benchContext(logo));
    std::printf("%s\n", workDir().c_str());
    return 0;
  }
  bool peers = mode != "--no_peers";
  CaptureReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  if (!peers) return 0;

  // The comparison: rounds that alternate ours and the peer on the same
  // documents, so both see the same machine; medians of the rounds.
  pdf::RenderContext ctx = benchContext(logo);
  const auto& cases = kCases;
  fs::path inputPath = writePeerFiles(ctx);
  auto peerCommand = [&](const char* script) {
    return fmt::format("/usr/bin/python3 '{}' '{}' 1.5 '{}'",
                       (fs::path(__FILE__).parent_path() / script).string(), inputPath.string(),
                       workDir().string());
  };
  std::string cmd = peerCommand("pdf_reportlab.py");
  const char* chromium = "/usr/bin/chromium";
  bool withChromium = fs::exists(chromium), chromiumFailed = false;
  std::string chromiumCmd = peerCommand("pdf_chromium.py");
  const int rounds = 3;
  std::map<std::string, std::vector<double>> oursRate, peerRate, chromiumRate, chromiumWall;
  std::map<std::string, Figures> oursLast;
  nlohmann::json peer, browser;
  for (int r = 0; r < rounds; ++r) {
    for (auto [name, greek] : cases) {
      Figures f = measureOurs(ctx, benchInvoice(greek), 1.5);
      oursRate[name].push_back(f.docsPerSecond);
      oursLast[name] = f;
    }
    peer = runPeer(cmd);
    if (peer.is_discarded()) {
      std::fprintf(stderr, "reportlab peer failed to run: %s\n", cmd.c_str());
      return 1;
    }
    for (auto [name, greek] : cases)
      peerRate[name].push_back(peer[name]["docsPerSecond"].get<double>());
    if (!withChromium) continue;
    browser = runPeer(chromiumCmd);
    if (browser.is_discarded()) {
      std::fprintf(stderr, "Chromium peer failed to run: %s\n", chromiumCmd.c_str());
      withChromium = false;
      chromiumFailed = true;
      continue;
    }
    for (auto [name, greek] : cases) {
      chromiumRate[name].push_back(browser[name]["docsPerSecond"].get<double>());
      chromiumWall[name].push_back(browser[name]["wallDocsPerSecond"].get<double>());
    }
  }

  std::printf("\nInvoice PDF, 60 lines over three pages with a PNG logo: ours vs reportlab %s\n",
              "(/usr/bin/python3, python3-reportlab)");
  std::printf("ours = the PDF/A-3 invoice carrying its factur-x.xml (the XML made beforehand)\n");
  std::printf("same run, %d alternating rounds of 1.5 s CPU time each, medians\n", rounds);
  std::printf("%-8s %12s %16s %8s %10s %14s %8s %7s\n", "case", "ours doc/s", "reportlab doc/s",
              "speed x", "ours B", "reportlab B", "size x", "pages");
  for (auto [name, greek] : cases) {
    const Figures& f = oursLast[name];
    double ours = median(oursRate[name]), theirs = median(peerRate[name]);
    double theirBytes = peer[name]["bytes"].get<double>();
    std::printf("%-8s %12.1f %16.1f %8.1f %10.0f %14.0f %8.2f %3d/%d\n", name, ours, theirs,
                ours / theirs, f.bytes, theirBytes, f.bytes / theirBytes, f.pages,
                peer[name]["pages"].get<int>());
  }
  std::printf(
      "speed x = our documents per second / reportlab's; size x = our bytes / reportlab's\n");

  if (withChromium) {
    std::printf(
        "\nSame invoice as an HTML page: ours vs %s headless print-to-PDF (%s, one browser "
        "reused, a page per document)\n",
        browser["version"].get<std::string>().c_str(), chromium);
    std::printf("same rounds; Chromium's CPU time is its whole process tree plus the driver\n");
    std::printf("%-8s %12s %15s %8s %14s %10s %13s %8s %7s\n", "case", "ours doc/s",
                "Chromium doc/s", "speed x", "Chromium wall", "ours B", "Chromium B", "size x",
                "pages");
    for (auto [name, greek] : cases) {
      const Figures& f = oursLast[name];
      double ours = median(oursRate[name]), theirs = median(chromiumRate[name]);
      double theirBytes = browser[name]["bytes"].get<double>();
      std::printf("%-8s %12.1f %15.2f %8.0f %14.2f %10.0f %13.0f %8.3f %3d/%d\n", name, ours,
                  theirs, ours / theirs, median(chromiumWall[name]), f.bytes, theirBytes,
                  f.bytes / theirBytes, f.pages, browser[name]["pages"].get<int>());
    }
    std::printf(
        "speed x = our documents per second / Chromium's (CPU time); Chromium wall = its "
        "documents per wall-clock second; size x = our bytes / Chromium's\n");
  } else if (chromiumFailed) {
    std::printf("\nChromium peer failed to run (error above); no Chromium figures\n");
  } else {
    std::printf("\nChromium peer skipped: %s not found (Debian package chromium)\n", chromium);
  }
  std::printf("documents written to %s\n", workDir().c_str());
  return chromiumFailed ? 1 : 0;
}
