#pragma once
// The invoice PDF and the fixed sample invoice the brand settings preview.
#include <string>

#include "base/error.h"
#include "invoices/records.h"
#include "pdf/toolkit.h"

namespace ledgora::pdf {

Result<std::string> RenderInvoice(const RenderContext& ctx, const invoices::Detail& detail);
// Fails with "nil invoice detail" when there is none.
Result<std::string> RenderInvoice(const RenderContext& ctx, const invoices::Detail* detail);

// The sample invoice in the given currency ("USD" when empty), issued on
// `today` (an accounting date) and due 14 days later.
invoices::Detail previewInvoice(const std::string& currency, const std::string& today);
// The sample invoice issued today, drawn with the context's branding.
Result<std::string> RenderPreview(const RenderContext& ctx, const std::string& currency,
                                  const std::string& today);

}  // namespace ledgora::pdf
