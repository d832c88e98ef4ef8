#pragma once
// The renderers handed to the services at start-up: they read the company,
// brand and regional settings and the footer text, build the render context
// and call the layouts. The invoice, credit note and statement services
// never read PDF settings themselves.
#include <functional>
#include <string>
#include <string_view>

#include "base/error.h"
#include "creditnotes/service.h"
#include "invoices/service.h"
#include "pdf/toolkit.h"
#include "settings/settings.h"
#include "statements/statements.h"

namespace ledgora::pdf {

// The unsaved branding the brand settings screen previews.
struct BrandPreview {
  settings::CompanySettings company;
  std::string accentColor;
  std::string logoSize;
};

// Company, brand and regional settings (in that order; the first error is
// returned) with the given footer text.
Result<RenderContext> BuildRenderContext(const settings::Service& svc, std::string footer);

// Footer: the invoice's own override when present and not empty, else the
// setting "INVOICE_FOOTER_TEXT". A non-empty `facturxXml` makes the PDF a
// Factur-X hybrid.
Result<std::string> RenderInvoiceWithSettings(const settings::Service& svc,
                                              const invoices::Detail& detail,
                                              std::string_view facturxXml = {});
// Footer as for an invoice: the credit note's own override, else the
// setting.
Result<std::string> RenderCreditNoteWithSettings(const settings::Service& svc,
                                                 const creditnotes::Detail& detail,
                                                 std::string_view facturxXml = {});
// Footer: the setting "INVOICE_FOOTER_TEXT".
Result<std::string> RenderStatementWithSettings(const settings::Service& svc,
                                                const statements::Statement& st);
// The sample invoice in the regional default currency, with the preview's
// company, accent and logo size in place of the saved ones.
Result<std::string> RenderPreviewWithSettings(const settings::Service& svc,
                                              const BrandPreview& preview);

// The XML an invoice's PDF is to carry as factur-x.xml; empty for none.
using FacturXSource = std::function<Result<std::string>(const invoices::Detail&)>;
// The same for a credit note's PDF.
using CreditNoteFacturXSource = std::function<Result<std::string>(const creditnotes::Detail&)>;

// The same as functions for the services; the settings service (and what
// `facturx` reaches) must outlive them.
invoices::PDFRenderer InvoiceRenderer(const settings::Service& svc, FacturXSource facturx = {});
creditnotes::PDFRenderer CreditNoteRenderer(const settings::Service& svc,
                                            CreditNoteFacturXSource facturx = {});
statements::PDFRenderer StatementRenderer(const settings::Service& svc);

}  // namespace ledgora::pdf
