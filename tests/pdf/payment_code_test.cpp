/*
 * Renders invoices, rasterises the first page and scans it with zbarimg, then compares the decoded
 * text with the expected transfer payload. One test expects a code, its label and a minimum
 * printed size; the other changes one condition at a time and expects neither code nor label. Both
 * start from the same context and invoice, overwrite the fields a case is about, and are skipped
 * when the scanning tools are not installed.
 */
#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "pdf/invoice.h"
#include "pdf_tools.h"
#include "qrcode/qrcode.h"
#include "support/process.h"

namespace ledgora::pdf {
namespace {

using testing::PdfFile;
using testing::RunProcess;

// Shared by the scan and the measurement, which needs the same value to turn pixels back into
// millimetres.
constexpr int kDpi = 300;

bool haveTools() {
  for (const char* tool : {"/usr/bin/zbarimg", "/usr/bin/pdftoppm"})
    if (!std::filesystem::exists(tool)) return false;
  return true;
}

RenderContext context() {
  RenderContext ctx;
  ctx.company.name = "Northwind Studio GmbH";
  // Lower case and spaces are deliberate input: kHead and kIban below hold the upper-case,
  // unspaced forms the payload must carry.
  ctx.company.bankIban = "de89 3704 0044 0532 0130 00";
  ctx.company.bankBic = "cobadeffxxx";
  ctx.company.paymentDetails =
      "Bank transfer to the account below.\nIBAN DE89 3704 0044 0532 0130 00";
  ctx.accentHex = "#0f766e";
  return ctx;
}

// The total stays 1200.00 whatever the balance, so a payload of EUR0.01 shows that the amount
// comes from the balance.
invoices::Detail invoice(std::string number, std::string currency, std::string balance) {
  invoices::Detail d;
  invoices::Invoice& inv = d.invoice;
  inv.number = std::move(number);
  inv.status = "sent";
  inv.customerName = "Acme Widgets";
  inv.issueDate = "2024-05-01";
  inv.dueDate = "2024-05-15";
  inv.currencyCode = std::move(currency);
  inv.subtotal = inv.total = "1200.00";
  inv.taxTotal = "0";
  inv.amountPaid = "0";
  inv.balance = std::move(balance);
  invoices::Line l;
  l.description = "Consulting";
  l.quantity = "1";
  l.unitPrice = l.lineTotal = "1200.00";
  l.discountPercent = l.taxRatePercent = "0";
  d.lines.push_back(l);
  return d;
}

// Rasterises the first page and reads the code on it, as a phone would;
// empty when there is none.
std::string scan(const PdfFile& pdf) {
  auto png = pdf.path().parent_path() / "page";
  auto r = RunProcess({"/usr/bin/pdftoppm", "-r", std::to_string(kDpi), "-png", "-singlefile", "-f",
                       "1", pdf.path().string(), png.string()});
  EXPECT_EQ(r.exitStatus, 0) << r.err;
  // --raw leaves out the symbol type prefix and -Sbinary returns the payload bytes undecoded, so
  // UTF-8 names can be compared byte for byte.
  auto raw = RunProcess({"/usr/bin/zbarimg", "--raw", "-q", "-Sbinary", png.string() + ".png"});
  if (raw.exitStatus != 0) return "";  // 4: nothing found
  // Removes at most one newline, so blank lines that belong to the payload still count in the
  // comparison.
  if (!raw.out.empty() && raw.out.back() == '\n') raw.out.pop_back();
  return raw.out;
}

// The side of the code with its quiet zone, in millimetres: the dark
// modules' extent above the label, widened by four modules each way.
double codeSideMM(const PdfFile& pdf, const std::string& payload) {
  testing::Word label = pdf.Find("Scan");
  // Encoded again just to learn the number of modules on a side; correction level M must match the
  // drawn code for the scale to hold.
  auto matrix = qrcode::Encode(payload, qrcode::Correction::M);
  if (label.page == 0 || !matrix) return 0;
  // The search window is placed relative to the label. Any other dark mark inside it would widen
  // the measured extent.
  const double x0 = 150, x1 = 200, y0 = label.yMin - 23.5, y1 = label.yMin - 0.2;
  std::vector<testing::Rgb> px = pdf.Region(label.page, x0, y0, x1, y1, kDpi);
  auto toPx = [](double mm) { return int(mm / 25.4 * kDpi); };
  // Region truncates its edges the same way, so w is its row length: 150 mm is pixel 1771, 200 mm
  // is 2362, and a row has 591 pixels.
  int w = toPx(x1) - toPx(x0);
  // Both start outside the row on the wrong side, so maxX < minX afterwards means no dark pixel
  // was found.
  int minX = w, maxX = -1;
  for (size_t i = 0; i < px.size(); ++i) {
    // One channel above 80 is enough to reject a pixel; the accent #0f766e, with green at 118, is
    // therefore not taken for a module.
    if (px[i].r > 80 || px[i].g > 80 || px[i].b > 80) continue;
    int x = int(i % w);
    minX = std::min(minX, x);
    maxX = std::max(maxX, x);
  }
  if (maxX < minX) return 0;
  double dark = (maxX - minX + 1) * 25.4 / kDpi;
  // With 37 modules measuring 18.5 mm, the side including the quiet zone is 18.5 * 45 / 37 = 22.5
  // mm.
  return dark * (matrix->size + 8) / matrix->size;
}

const std::string kHead = "BCD\n002\n1\nSCT\nCOBADEFFXXX\n";
const std::string kIban = "DE89370400440532013000\n";

TEST(PaymentCode, AEuroInvoiceWithAnIbanCarriesACodeThatScansToItsTransfer) {
  if (!haveTools()) GTEST_SKIP() << "zbarimg or pdftoppm is not installed";
  const std::string longHolder =
      "Ødegård & Søn Éditions Müller-Lüdenscheidt Großhandelsgesellschaft für Bürobedarf mbH";
  // After the amount comes an empty line, then the creditor reference. INV-0042 loses its hyphen
  // and gets check digits, RF97INV0042. The longer number has 23 letters and digits, above the 21
  // a reference can hold, so the reference line stays empty and the number follows as free text.
  // The long holder is cut at 70 characters, not bytes: its accented letters take two bytes each.
  struct Case {
    const char* name;
    std::string holder, number, balance, expected;
  } cases[] = {
      {"reference from the number", "", "INV-0042", "1200.00",
       kHead + "Northwind Studio GmbH\n" + kIban + "EUR1200.00\n\nRF97INV0042"},
      {"number too long for a reference", "", "INVOICE-2024-000000000042", "0.01",
       kHead + "Northwind Studio GmbH\n" + kIban + "EUR0.01\n\n\nINVOICE-2024-000000000042"},
      {"accented holder cut to 70 characters", longHolder, "INV-0042", "999999999.99",
       kHead + "Ødegård & Søn Éditions Müller-Lüdenscheidt Großhandelsgesellschaft für\n" + kIban +
           "EUR999999999.99\n\nRF97INV0042"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RenderContext ctx = context();
    // An empty holder must fall back to the company name, as the first two payloads show.
    ctx.company.bankAccountHolder = c.holder;
    auto bytes = RenderInvoice(ctx, invoice(c.number, "EUR", c.balance));
    ASSERT_TRUE(bytes) << bytes.error().message;
    PdfFile pdf(*bytes);
    EXPECT_EQ(pdf.CheckProblems(), "");
    EXPECT_EQ(scan(pdf), c.expected);
    EXPECT_GT(pdf.Find("Scan").page, 0) << "the label under the code is missing";
    EXPECT_GE(codeSideMM(pdf, c.expected), 20.0);
  }
}

TEST(PaymentCode, NoCodeIsDrawnWhenNoneIsDue) {
  if (!haveTools()) GTEST_SKIP() << "zbarimg or pdftoppm is not installed";
  // Each row departs in one respect from a euro invoice with an open balance, a valid IBAN and the
  // setting on.
  struct Case {
    const char* name;
    std::string currency, balance, iban;
    bool setting;
  } cases[] = {
      {"dollars", "USD", "1200.00", "DE89370400440532013000", true},
      {"nothing left to pay", "EUR", "0.00", "DE89370400440532013000", true},
      {"no IBAN", "EUR", "1200.00", "", true},
      {"IBAN with wrong check digits", "EUR", "1200.00", "DE00370400440532013000", true},
      {"setting off", "EUR", "1200.00", "DE89370400440532013000", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RenderContext ctx = context();
    ctx.company.bankIban = c.iban;
    ctx.paymentCode = c.setting;
    auto bytes = RenderInvoice(ctx, invoice("INV-0042", c.currency, c.balance));
    ASSERT_TRUE(bytes) << bytes.error().message;
    PdfFile pdf(*bytes);
    EXPECT_EQ(pdf.CheckProblems(), "");
    EXPECT_EQ(scan(pdf), "");
    EXPECT_EQ(pdf.Find("Scan").page, 0);
    // The word comes from "Bank transfer" in paymentDetails, which must be printed even when the
    // code is left out.
    EXPECT_GT(pdf.Find("transfer").page, 0) << "the payment details went missing";
  }
}

}  // namespace
}  // namespace ledgora::pdf
