#pragma once
// The invoice PDF and the fixed sample invoice the brand settings preview.
#include <string>
#include <string_view>

#include "base/error.h"
#include "invoices/records.h"
#include "pdf/toolkit.h"

namespace ledgora::pdf {

// With `facturxXml` (the invoice's EN 16931 CII) the PDF is a Factur-X
// hybrid carrying it as factur-x.xml; without, a plain archival PDF.
Result<std::string> RenderInvoice(const RenderContext& ctx, const invoices::Detail& detail,
                                  std::string_view facturxXml = {});
// Fails with "nil invoice detail" when there is none.
Result<std::string> RenderInvoice(const RenderContext& ctx, const invoices::Detail* detail);

// The sample invoice in the given currency ("USD" when empty), issued on
// `today` (an accounting date) and due 14 days later.
invoices::Detail previewInvoice(const std::string& currency, const std::string& today);
// The sample invoice issued today, drawn with the context's branding.
Result<std::string> RenderPreview(const RenderContext& ctx, const std::string& currency,
                                  const std::string& today);

}  // namespace ledgora::pdf
