/*
 * Decides whether an invoice gets a payment code, and draws that code beside the payment text.
 * paymentCodeFor turns bank details and balance into a payload and then a module matrix; a step
 * that fails gives no code instead of an error, so the invoice can still be drawn. The drawing
 * side reserves one block for both columns and starts them at the same top.
 */
#include "pdf/payment_code.h"

#include <algorithm>

#include "base/text.h"
#include "einvoice/identifiers.h"
#include "paymentcode/paymentcode.h"

namespace ledgora::pdf {
namespace {

constexpr double kCodeSide = 22;  // millimetres, quiet zone included
constexpr int kQuietModules = 4;
constexpr double kLabelHeight = 4;
constexpr double kCodeGap = 4;

// One rectangle per run of dark modules in a row keeps the page small.
void drawModules(Document& doc, const qrcode::Matrix& code, double x0, double y0) {
  // The margin counts towards the fixed side: a matrix of 37 modules is divided as 37 + 8 = 45, so
  // a module is 22 / 45, about 0.49 mm, and the margin about 2 mm.
  double module = kCodeSide / (code.size + 2 * kQuietModules);
  double left = x0 + kQuietModules * module, top = y0 + kQuietModules * module;
  for (int y = 0; y < code.size; ++y) {
    for (int x = 0; x < code.size;) {
      if (!code.Dark(x, y)) {
        ++x;
        continue;
      }
      // Finds the end of the dark run, so seven dark modules in a row become one rectangle seven
      // wide. The bound is tested before Dark is asked, and the scan resumes at the run's end.
      int end = x;
      while (end < code.size && code.Dark(end, y)) ++end;
      doc.Rect(left + x * module, top + y * module, (end - x) * module, module, "F");
      x = end;
    }
  }
}

}  // namespace

std::optional<qrcode::Matrix> paymentCodeFor(const RenderContext& ctx,
                                             const invoices::Invoice& inv) {
  if (!ctx.paymentCode) return std::nullopt;
  const settings::CompanySettings& c = ctx.company;
  auto iban = einvoice::CheckIban(c.bankIban);
  auto amount = decimal::Parse(inv.balance);
  if (!iban || !amount) return std::nullopt;
  paymentcode::Payment payment;
  payment.currency = text::ToUpperAscii(text::TrimCopy(inv.currencyCode));
  payment.iban = *iban;
  // The BIC is optional: one that does not pass the check is left out, while a bad IBAN or balance
  // above means no code.
  if (auto bic = einvoice::CheckBic(c.bankBic)) payment.bic = *bic;
  payment.accountHolder = text::TrimCopy(c.bankAccountHolder);
  if (payment.accountHolder.empty()) payment.accountHolder = text::TrimCopy(c.name);
  payment.amountDue = *amount;
  payment.invoiceNumber = inv.number;
  // Neither the currency nor the sign of the balance is tested in this function; a payment that
  // gives no payload ends here without a code.
  auto payload = paymentcode::EpcPayload(payment);
  if (!payload) return std::nullopt;
  auto matrix = qrcode::Encode(*payload, qrcode::Correction::M);
  if (!matrix) return std::nullopt;
  return std::move(*matrix);
}

void drawPaymentDetailsWithCode(Document& doc, std::string_view text, const qrcode::Matrix& code,
                                Color accent) {
  const double textWidth = 171 - kCodeSide - kCodeGap;
  doc.SetY(doc.GetY() + 8);
  setFont(doc, "Helvetica", "", 9);
  double textBlock = text.empty() ? 0 : lineCount(doc, text, textWidth) * 4.5 + 6;
  // The taller column decides: four text lines need 4 * 4.5 + 6 = 24, less than the code's 22 + 4
  // = 26, while five need 28.5.
  breakBefore(doc, std::max(textBlock, kCodeSide + kLabelHeight));
  double y0 = doc.GetY();
  double codeX = kRight - kCodeSide;
  // The quiet zone is the page's own white; drawn light so a tinted page
  // background could never eat into it.
  doc.SetFillColor(255, 255, 255);
  doc.Rect(codeX, y0, kCodeSide, kCodeSide, "F");
  doc.SetFillColor(0, 0, 0);
  drawModules(doc, code, codeX, y0);
  setFont(doc, "Helvetica", "", 7.5);
  setTextColor(doc, mutedColor);
  doc.SetXY(codeX, y0 + kCodeSide);
  cellFormat(doc, "Scan to pay", "", 0, "C", false, kCodeSide, kLabelHeight, "");
  if (!text.empty()) {
    doc.SetY(y0);
    drawPaymentText(doc, text, accent, textBlock, textWidth);
  }
  // Either column may end lower, so the cursor goes below both; the text alone could leave it
  // beside the code.
  doc.SetY(std::max(doc.GetY(), y0 + kCodeSide + kLabelHeight));
  setTextColor(doc, inkColor);
}

}  // namespace ledgora::pdf
