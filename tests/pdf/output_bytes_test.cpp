// The exact bytes of finished documents, so a change meant to leave the
// output alone (a reshaping of the writer) is seen when it does not.
#include <openssl/evp.h>

#include <cstdlib>
#include <filesystem>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "pdf/invoice.h"
#include "pdf/statement.h"
#include "pdf_tools.h"

namespace ledgora::pdf {
namespace {

// Renders one invoice per logo format and one statement from fixed data, hashes the finished bytes
// with SHA-256 and compares the list of hashes with a stored golden file. The helpers fill the
// context and the records with constants, so between the invoices just the logo differs. The
// creation date is pinned through the environment before the first render and released after the
// last one.
std::string sha256(const std::string& bytes) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int len = 0;
  EVP_Digest(bytes.data(), bytes.size(), digest, &len, EVP_sha256(), nullptr);
  std::string hex;
  for (unsigned int i = 0; i < len; ++i) hex += fmt::format("{:02x}", digest[i]);
  return hex;
}

RenderContext context(std::string logo) {
  RenderContext ctx;
  ctx.company.name = "Northwind Studio Ltd";
  ctx.company.email = "billing@northwind.example";
  ctx.company.address = "12 Harbour Road\nBristol BS1 4XX";
  ctx.company.taxId = "GB123456789";
  ctx.company.paymentDetails = "IBAN GB00 TEST 0000 0000 0000 00";
  ctx.company.paymentLinkUrl = "https://pay.example.com/northwind";
  // An empty name leaves logoPath at its default; the statement is rendered that way.
  if (!logo.empty())
    ctx.company.logoPath =
        (std::filesystem::path(LEDGORA_SOURCE_DIR) / "tests/pdf/testdata" / logo).string();
  ctx.accentHex = "#0f766e";
  ctx.dateFormat = "DD/MM/YYYY";
  ctx.numberFormat = "1.234,56";
  ctx.logoSize = "medium";
  return ctx;
}

invoices::Detail invoice() {
  invoices::Detail d;
  invoices::Invoice& inv = d.invoice;
  inv.number = "INV-0042";
  inv.status = "sent";
  // Greek, so the Unicode font is embedded as a subset.
  inv.customerName = "Ακμή Widgets GmbH";
  inv.customerBillingAddress = "Industriestrasse 7\n80331 München";
  inv.issueDate = "2024-05-01";
  inv.dueDate = "2024-05-15";
  inv.currencyCode = "EUR";
  inv.subtotal = "4000";
  inv.taxTotal = "800";
  inv.total = "4800";
  inv.amountPaid = "0";
  inv.balance = "4800";
  inv.notes = "Thank you — payment within fourteen days, please.";
  // The totals above agree with these lines: 40 lines of 100.00 make 4000, 20% tax adds 800, and
  // the balance is 4800.
  for (int i = 0; i < 40; ++i) {
    invoices::Line l;
    l.description = fmt::format("Consulting day {} on the “harbour” project", i + 1);
    l.quantity = "2";
    l.unitPrice = "50.00";
    l.discountPercent = "0";
    l.taxLabel = "VAT";
    l.taxRatePercent = "20";
    l.lineTotal = "100.00";
    d.lines.push_back(l);
  }
  return d;
}

statements::Statement statement() {
  statements::Statement st;
  st.customerName = "Ακμή Widgets GmbH";
  st.customerAddress = "Industriestrasse 7\n80331 Munich";
  st.currencyCode = "EUR";
  st.fromDate = "2024-01-01";
  st.toDate = "2024-03-31";
  // The four totals agree with one another: 1250 + 1500 - 500 = 2250.
  st.openingBalance = "1250";
  st.closingBalance = "2250";
  st.totalDebits = "1500";
  st.totalCredits = "500";
  st.generatedAt = "2024-04-02T09:15:00Z";
  for (int i = 0; i < 60; ++i) {
    statements::Line l;
    l.date = "2024-02-01";
    // Even rows are invoices on the debit side and odd rows payments on the credit side: i = 0
    // gives INV-0000 as a debit, i = 1 gives INV-0001 as a credit.
    l.reference = fmt::format("INV-{:04d}", i);
    l.description = i % 2 ? "Payment" : "Invoice";
    l.direction = i % 2 ? statements::kCredit : statements::kDebit;
    (i % 2 ? l.credit : l.debit) = "25.00";
    l.runningBalance = "1250.00";
    st.lines.push_back(l);
  }
  return st;
}

TEST(OutputBytes, InvoicesWithEachLogoFormatAndAStatementKeepTheirExactBytes) {
  // The creation date is the one thing that changes from run to run.
  setenv("SOURCE_DATE_EPOCH", "1714557600", 1);
  std::string hashes;
  for (const char* logo :
       {"quadrants_alpha.png", "quadrants_palette.png", "quadrants.gif", "quadrants.jpg"}) {
    auto pdf = RenderInvoice(context(logo), invoice());
    // Stops the test here on a failed render, because the next lines dereference the result.
    ASSERT_TRUE(pdf) << pdf.error().message;
    EXPECT_EQ(testing::PdfFile(*pdf).CheckProblems(), "") << logo;
    hashes += fmt::format("invoice with {}: {}\n", logo, sha256(*pdf));
  }
  auto pdf = RenderStatement(context(""), statement());
  ASSERT_TRUE(pdf) << pdf.error().message;
  hashes += fmt::format("statement: {}\n", sha256(*pdf));
  // The variable belongs to the whole process, so later tests would otherwise render with the
  // pinned date too.
  unsetenv("SOURCE_DATE_EPOCH");
  // One comparison covers the five documents; a mismatch shows which named line differs.
  testing::ExpectGolden(hashes, "output_hashes.txt");
}

}  // namespace
}  // namespace ledgora::pdf
