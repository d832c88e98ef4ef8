#pragma once
// The credit note PDF: the invoice's layout, titled as a credit, naming the
// invoice it corrects, with nothing that asks to be paid.
#include <string>
#include <string_view>

#include "base/error.h"
#include "creditnotes/records.h"
#include "pdf/toolkit.h"

namespace ledgora::pdf {

// With `facturxXml` (the credit note's EN 16931 CII) the PDF is a Factur-X
// hybrid carrying it as factur-x.xml; without, a plain archival PDF.
Result<std::string> RenderCreditNote(const RenderContext& ctx, const creditnotes::Detail& detail,
                                     std::string_view facturxXml = {});

}  // namespace ledgora::pdf
