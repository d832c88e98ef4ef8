#include "pdf/renderers.h"

#include "pdf/invoice.h"
#include "pdf/statement.h"

namespace ledgora::pdf {

Result<RenderContext> BuildRenderContext(const settings::Service& svc, std::string footer) {
  settings::CompanySettings company = TRY(svc.GetCompany());
  settings::BrandSettings brand = TRY(svc.GetBrand());
  settings::RegionalSettings regional = TRY(svc.GetRegional());
  RenderContext ctx;
  ctx.company = std::move(company);
  ctx.accentHex = brand.accentColor;
  ctx.logoSize = brand.logoSize;
  ctx.dateFormat = regional.dateFormat;
  ctx.numberFormat = regional.numberFormat;
  ctx.footerOverride = std::move(footer);
  return ctx;
}

Result<std::string> RenderInvoiceWithSettings(const settings::Service& svc,
                                              const invoices::Detail& detail) {
  const auto& override = detail.invoice.footerOverride;
  std::string footer =
      override && !override->empty() ? *override : TRY(svc.Get("INVOICE_FOOTER_TEXT"));
  RenderContext ctx = TRY(BuildRenderContext(svc, std::move(footer)));
  return RenderInvoice(ctx, detail);
}

Result<std::string> RenderStatementWithSettings(const settings::Service& svc,
                                                const statements::Statement& st) {
  std::string footer = TRY(svc.Get("INVOICE_FOOTER_TEXT"));
  RenderContext ctx = TRY(BuildRenderContext(svc, std::move(footer)));
  return RenderStatement(ctx, st);
}

Result<std::string> RenderPreviewWithSettings(const settings::Service& svc,
                                              const BrandPreview& preview) {
  std::string footer = TRY(svc.Get("INVOICE_FOOTER_TEXT"));
  settings::RegionalSettings regional = TRY(svc.GetRegional());
  RenderContext ctx = TRY(BuildRenderContext(svc, std::move(footer)));
  ctx.company = preview.company;
  ctx.accentHex = preview.accentColor;
  ctx.logoSize = preview.logoSize;
  return RenderPreview(ctx, regional.defaultCurrency, svc.clock->Today());
}

invoices::PDFRenderer InvoiceRenderer(const settings::Service& svc) {
  return [&svc](const invoices::Detail& d) { return RenderInvoiceWithSettings(svc, d); };
}

statements::PDFRenderer StatementRenderer(const settings::Service& svc) {
  return [&svc](const statements::Statement& st) { return RenderStatementWithSettings(svc, st); };
}

}  // namespace ledgora::pdf
