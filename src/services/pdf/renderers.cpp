/*
 * Reads the saved settings, builds the render context from them and hands it to the layouts. An
 * invoice or credit note first settles its footer, then gets the context and its customer's
 * address; the first failure ends the rendering with its error. The preview lays unsaved branding
 * over the saved context. The factories at the end wrap these functions as closures over the
 * settings service, which read nothing until they are called.
 */
#include "pdf/renderers.h"

#include "customers/customers.h"
#include "pdf/credit_note.h"
#include "pdf/invoice.h"
#include "pdf/statement.h"

namespace ledgora::pdf {

Result<RenderContext> BuildRenderContext(const settings::Service& svc, std::string footer) {
  settings::CompanySettings company = TRY(svc.GetCompany());
  settings::BrandSettings brand = TRY(svc.GetBrand());
  settings::RegionalSettings regional = TRY(svc.GetRegional());
  // This switch is kept with the invoice number settings, so a failure to read those stops
  // statements and previews too, not just invoices.
  bool paymentCode = TRY(svc.GetInvoiceNumberConfig()).paymentCode;
  // The customer address is not filled in here, as no customer is known; callers that have one set
  // it afterwards.
  RenderContext ctx;
  ctx.paymentCode = paymentCode;
  ctx.company = std::move(company);
  ctx.accentHex = brand.accentColor;
  ctx.logoSize = brand.logoSize;
  ctx.dateFormat = regional.dateFormat;
  ctx.numberFormat = regional.numberFormat;
  ctx.footerOverride = std::move(footer);
  return ctx;
}

namespace {

// Read when the document is drawn, as the documents' free-text address is;
// a document of no stored customer keeps its own address.
Result<postal::Address> customerAddress(const settings::Service& svc, int64_t customerId) {
  auto customer =
      svc.db->Read([&](db::Conn& conn) { return customers::loadByID(conn, customerId); });
  // Only a customer that is not found becomes an empty address. Other errors are passed on, so a
  // failed read is not mistaken for a missing customer.
  if (!customer && customer.error().kind == ErrorKind::NotFound) return postal::Address{};
  if (!customer) return tl::unexpected(customer.error());
  return customers::PostalAddress(*customer);
}

// The context of a document with its own footer override and customer.
Result<RenderContext> documentContext(const settings::Service& svc,
                                      const std::optional<std::string>& footerOverride,
                                      int64_t customerId) {
  // The setting is read only when there is no usable override, so a document with its own footer
  // does not depend on that read.
  std::string footer = footerOverride && !footerOverride->empty()
                           ? *footerOverride
                           : TRY(svc.Get("INVOICE_FOOTER_TEXT"));
  RenderContext ctx = TRY(BuildRenderContext(svc, std::move(footer)));
  ctx.customerAddress = TRY(customerAddress(svc, customerId));
  return ctx;
}

}  // namespace

Result<std::string> RenderInvoiceWithSettings(const settings::Service& svc,
                                              const invoices::Detail& detail,
                                              std::string_view facturxXml) {
  RenderContext ctx =
      TRY(documentContext(svc, detail.invoice.footerOverride, detail.invoice.customerId));
  return RenderInvoice(ctx, detail, facturxXml);
}

Result<std::string> RenderCreditNoteWithSettings(const settings::Service& svc,
                                                 const creditnotes::Detail& detail,
                                                 std::string_view facturxXml) {
  const creditnotes::CreditNote& cn = detail.creditNote;
  RenderContext ctx = TRY(documentContext(svc, cn.footerOverride, cn.customerId));
  return RenderCreditNote(ctx, detail, facturxXml);
}

Result<std::string> RenderStatementWithSettings(const settings::Service& svc,
                                                const statements::Statement& st) {
  // No override is looked up for a statement, so the setting is read directly and the address
  // added as documentContext does.
  std::string footer = TRY(svc.Get("INVOICE_FOOTER_TEXT"));
  RenderContext ctx = TRY(BuildRenderContext(svc, std::move(footer)));
  ctx.customerAddress = TRY(customerAddress(svc, st.customerId));
  return RenderStatement(ctx, st);
}

Result<std::string> RenderPreviewWithSettings(const settings::Service& svc,
                                              const BrandPreview& preview) {
  std::string footer = TRY(svc.Get("INVOICE_FOOTER_TEXT"));
  // Read here as well because the context keeps only the date and number formats, not the default
  // currency.
  settings::RegionalSettings regional = TRY(svc.GetRegional());
  RenderContext ctx = TRY(BuildRenderContext(svc, std::move(footer)));
  // Must follow the build, which fills these fields with the saved values. Footer, formats and the
  // payment code switch stay as saved.
  ctx.company = preview.company;
  ctx.accentHex = preview.accentColor;
  ctx.logoSize = preview.logoSize;
  return RenderPreview(ctx, regional.defaultCurrency, svc.clock->Today());
}

invoices::PDFRenderer InvoiceRenderer(const settings::Service& svc, FacturXSource facturx) {
  return [&svc, facturx = std::move(facturx)](const invoices::Detail& d) -> Result<std::string> {
    // Without a source the XML is empty and the PDF carries no attachment. A source that fails
    // makes the whole rendering fail, so no PDF goes out lacking the XML it was meant to carry.
    // The string is a local because the renderer takes only a view of it.
    std::string xml = facturx ? TRY(facturx(d)) : std::string();
    return RenderInvoiceWithSettings(svc, d, xml);
  };
}

creditnotes::PDFRenderer CreditNoteRenderer(const settings::Service& svc,
                                            CreditNoteFacturXSource facturx) {
  return [&svc, facturx = std::move(facturx)](const creditnotes::Detail& d) -> Result<std::string> {
    // Handled as for invoices: no source means no attachment, and an error from the source is
    // returned in place of a PDF.
    std::string xml = facturx ? TRY(facturx(d)) : std::string();
    return RenderCreditNoteWithSettings(svc, d, xml);
  };
}

statements::PDFRenderer StatementRenderer(const settings::Service& svc) {
  return [&svc](const statements::Statement& st) { return RenderStatementWithSettings(svc, st); };
}

}  // namespace ledgora::pdf
