#pragma once
// The EPC payment code an invoice carries beside its payment details, drawn
// as filled rectangles so it stays sharp at any zoom.
#include <optional>
#include <string_view>

#include "invoices/records.h"
#include "pdf/toolkit.h"
#include "qrcode/qrcode.h"

namespace ledgora::pdf {

// The code for the invoice's balance, or nothing when the setting is off or
// no code is due (not in euros, no valid IBAN, nothing left to pay).
std::optional<qrcode::Matrix> paymentCodeFor(const RenderContext& ctx,
                                             const invoices::Invoice& inv);

// The payment details (text may be empty) with the code at their right and
// "Scan to pay" under it.
void drawPaymentDetailsWithCode(Document& doc, std::string_view text, const qrcode::Matrix& code,
                                Color accent);

}  // namespace ledgora::pdf
