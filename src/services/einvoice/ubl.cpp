// OASIS UBL 2.1 Invoice or CreditNote with EN 16931 content. The schema fixes the order
// of every element, so each block below follows it.
#include <string>

#include "einvoice/writer.h"
#include "einvoice/writer_shared.h"
#include "einvoice/xml.h"

namespace ledgora::einvoice {
namespace {

using decimal::Decimal;

// Amounts carry their currency in UBL.
void money(XmlWriter& x, std::string_view element, const Decimal& d, std::string_view currency) {
  // Totals are written with exactly two decimals, so 12.5 reads 12.50; unit prices go through
  // price() instead.
  x.Leaf(element, d.StringFixed(2), {{"currencyID", currency}});
}

void price(XmlWriter& x, std::string_view element, const Decimal& d, std::string_view currency) {
  x.Leaf(element, d.String(), {{"currencyID", currency}});
}

void taxScheme(XmlWriter& x, std::string_view id) {
  x.Open("cac:TaxScheme");
  x.Leaf("cbc:ID", id);
  x.Close();
}

// The outer element is written even when every part is blank. The caller names it because the same
// parts serve as a party's postal address and as the delivery address.
void address(XmlWriter& x, std::string_view element, const PostalAddress& a) {
  x.Open(element);
  x.LeafIfAny("cbc:StreetName", a.street);
  x.LeafIfAny("cbc:AdditionalStreetName", a.line2);
  x.LeafIfAny("cbc:CityName", a.city);
  x.LeafIfAny("cbc:PostalZone", a.postcode);
  x.LeafIfAny("cbc:CountrySubentity", a.subdivision);
  // The code sits inside a wrapper, so the wrapper has to be tested itself; LeafIfAny alone would
  // leave an empty cac:Country behind.
  if (!a.country.empty()) {
    x.Open("cac:Country");
    x.Leaf("cbc:IdentificationCode", a.country);
    x.Close();
  }
  x.Close();
}

// Called once per kind of registration, "VAT" and "FC", so a party can carry none, one or both
// blocks. An empty ID leaves out the scheme as well.
void partyTaxScheme(XmlWriter& x, std::string_view id, std::string_view scheme) {
  if (id.empty()) return;
  x.Open("cac:PartyTaxScheme");
  x.Leaf("cbc:CompanyID", id);
  taxScheme(x, scheme);
  x.Close();
}

// One filled part is enough to write the group; with all three blank the wrapper would stand
// empty.
void contact(XmlWriter& x, const Contact& c) {
  if (c.name.empty() && c.phone.empty() && c.email.empty()) return;
  x.Open("cac:Contact");
  x.LeafIfAny("cbc:Name", c.name);
  x.LeafIfAny("cbc:Telephone", c.phone);
  x.LeafIfAny("cbc:ElectronicMail", c.email);
  x.Close();
}

// Writes seller and buyer alike, only the outer element differs. A Party has one name, which
// serves both as the party name and as the registered legal name. With vatId false the VAT block
// is dropped, while the other tax registration is still written.
void party(XmlWriter& x, std::string_view element, const Party& p, bool vatId) {
  x.Open(element);
  x.Open("cac:Party");
  // The scheme is an attribute of the ID, so a scheme without an ID is not written.
  x.LeafIfAny("cbc:EndpointID", p.endpoint.id, {{"schemeID", p.endpoint.scheme}});
  x.Open("cac:PartyName");
  x.Leaf("cbc:Name", p.name);
  x.Close();
  address(x, "cac:PostalAddress", p.address);
  if (vatId) partyTaxScheme(x, p.vatId, "VAT");
  partyTaxScheme(x, p.taxRegistration, "FC");
  x.Open("cac:PartyLegalEntity");
  x.Leaf("cbc:RegistrationName", p.name);
  x.Close();
  contact(x, p.contact);
  x.Close();
  x.Close();
}

// Peppol allows one note on the invoice, so there they are joined.
void notes(XmlWriter& x, const Document& doc) {
  if (doc.format != Format::Peppol) {
    for (const auto& note : doc.notes) x.Leaf("cbc:Note", note);
    return;
  }
  // The separator is added only once something has been joined, so "A" and "B" give two lines with
  // no blank one in front. EscapeXml writes the break as &#10;, and with no notes the element is
  // left out.
  std::string joined;
  for (const auto& note : doc.notes) joined += (joined.empty() ? "" : "\n") + note;
  x.LeafIfAny("cbc:Note", joined);
}

void heading(XmlWriter& x, const Document& doc) {
  x.Leaf("cbc:CustomizationID", GuidelineId(doc.format));
  x.Leaf("cbc:ProfileID", kBillingProcess);
  x.Leaf("cbc:ID", doc.number);
  x.Leaf("cbc:IssueDate", doc.issueDate);
  const bool credit = IsCreditNote(doc);
  // A credit note's due date, if any, goes with its payment means.
  if (!credit) x.LeafIfAny("cbc:DueDate", doc.dueDate);
  // Element names differ between the two document types here and on the lines, so each choice must
  // follow the same IsCreditNote test as the root element.
  x.Leaf(credit ? "cbc:CreditNoteTypeCode" : "cbc:InvoiceTypeCode", doc.typeCode);
  notes(x, doc);
  x.Leaf("cbc:DocumentCurrencyCode", doc.currency);
  // Same test as in taxTotals, which writes the matching total; changing one alone would name a
  // currency without its amount or the reverse.
  if (ReportsTaxCurrency(doc)) x.Leaf("cbc:TaxCurrencyCode", doc.taxCurrency);
  x.LeafIfAny("cbc:BuyerReference", doc.buyerReference);
  // One known end of the period is enough; the other is simply left out.
  if (!doc.periodStart.empty() || !doc.periodEnd.empty()) {
    x.Open("cac:InvoicePeriod");
    x.LeafIfAny("cbc:StartDate", doc.periodStart);
    x.LeafIfAny("cbc:EndDate", doc.periodEnd);
    x.Close();
  }
  if (!doc.orderReference.empty()) {
    x.Open("cac:OrderReference");
    x.Leaf("cbc:ID", doc.orderReference);
    x.Close();
  }
  if (doc.preceding) {
    x.Open("cac:BillingReference");
    x.Open("cac:InvoiceDocumentReference");
    x.Leaf("cbc:ID", doc.preceding->number);
    x.LeafIfAny("cbc:IssueDate", doc.preceding->issueDate);
    x.Close();
    x.Close();
  }
}

// The block appears for a delivery date, for a line that needs the destination country, or for
// both. The location is the buyer's own address.
void delivery(XmlWriter& x, const Document& doc) {
  const bool country = NeedsDeliverToCountry(doc);
  if (doc.deliveryDate.empty() && !country) return;
  x.Open("cac:Delivery");
  x.LeafIfAny("cbc:ActualDeliveryDate", doc.deliveryDate);
  if (country) {
    x.Open("cac:DeliveryLocation");
    address(x, "cac:Address", doc.buyer.address);
    x.Close();
  }
  x.Close();
}

// Payment means and payment terms are independent: a document without a means code can still state
// its terms. Assemble leaves the code empty when the business has no IBAN.
void payment(XmlWriter& x, const Document& doc) {
  const PaymentMeans& p = doc.payment;
  if (!p.code.empty()) {
    x.Open("cac:PaymentMeans");
    x.Leaf("cbc:PaymentMeansCode", p.code);
    if (IsCreditNote(doc)) x.LeafIfAny("cbc:PaymentDueDate", doc.dueDate);
    x.LeafIfAny("cbc:PaymentID", p.remittance);
    // The BIC is nested in the account, so it is written only together with an IBAN.
    if (!p.iban.empty()) {
      x.Open("cac:PayeeFinancialAccount");
      x.Leaf("cbc:ID", p.iban);
      x.LeafIfAny("cbc:Name", p.accountHolder);
      if (!p.bic.empty()) {
        x.Open("cac:FinancialInstitutionBranch");
        x.Leaf("cbc:ID", p.bic);
        x.Close();
      }
      x.Close();
    }
    x.Close();
  }
  if (!doc.paymentTerms.empty()) {
    x.Open("cac:PaymentTerms");
    x.Leaf("cbc:Note", doc.paymentTerms);
    x.Close();
  }
}

// Used for lines and for the VAT breakdown. Lines pass neither code nor reason, so both elements
// drop out there and the exemption is stated once, in the breakdown.
void taxCategory(XmlWriter& x, std::string_view element, std::string_view category,
                 const Decimal& rate, std::string_view code = {}, std::string_view reason = {}) {
  x.Open(element);
  x.Leaf("cbc:ID", category);
  if (WritesRate(category)) x.Leaf("cbc:Percent", rate.String());
  x.LeafIfAny("cbc:TaxExemptionReasonCode", code);
  x.LeafIfAny("cbc:TaxExemptionReason", reason);
  taxScheme(x, "VAT");
  x.Close();
}

// The first TaxTotal holds the VAT in the document currency with one subtotal per category and
// rate. The second, in the VAT accounting currency, is a bare amount without subtotals.
void taxTotals(XmlWriter& x, const Document& doc) {
  x.Open("cac:TaxTotal");
  money(x, "cbc:TaxAmount", doc.taxTotal, doc.currency);
  for (const auto& t : doc.taxes) {
    x.Open("cac:TaxSubtotal");
    money(x, "cbc:TaxableAmount", t.taxable, doc.currency);
    money(x, "cbc:TaxAmount", t.tax, doc.currency);
    taxCategory(x, "cac:TaxCategory", t.category, t.ratePercent, t.exemptionCode,
                t.exemptionReason);
    x.Close();
  }
  x.Close();
  if (ReportsTaxCurrency(doc)) {
    x.Open("cac:TaxTotal");
    // ReportsTaxCurrency has checked that the optional holds a value, so it may be dereferenced
    // here.
    money(x, "cbc:TaxAmount", *doc.taxTotalInTaxCurrency, doc.taxCurrency);
    x.Close();
  }
}

// Line total and total without tax are the same figure, since no allowances or charges are written
// at document level. With lines of 100.00, 19.00 VAT and 50.00 paid, the amounts read 100.00,
// 100.00, 119.00, 50.00 and 69.00.
void monetaryTotal(XmlWriter& x, const Document& doc) {
  x.Open("cac:LegalMonetaryTotal");
  money(x, "cbc:LineExtensionAmount", doc.lineTotal, doc.currency);
  money(x, "cbc:TaxExclusiveAmount", doc.lineTotal, doc.currency);
  money(x, "cbc:TaxInclusiveAmount", doc.grandTotal, doc.currency);
  if (!doc.paid.IsZero()) money(x, "cbc:PrepaidAmount", doc.paid, doc.currency);
  money(x, "cbc:PayableAmount", doc.due, doc.currency);
  x.Close();
}

// Quantity and prices come from PriceOf, the net amount straight from the line. Quantity 2 at a
// price of -50 is written as -2 at 50, which still agrees with a net of -100.
void invoiceLine(XmlWriter& x, const Document& doc, const Line& line) {
  const LinePrice p = PriceOf(line);
  const bool credit = IsCreditNote(doc);
  x.Open(credit ? "cac:CreditNoteLine" : "cac:InvoiceLine");
  x.Leaf("cbc:ID", line.id);
  x.Leaf(credit ? "cbc:CreditedQuantity" : "cbc:InvoicedQuantity", p.quantity.String(),
         {{"unitCode", line.unitCode}});
  money(x, "cbc:LineExtensionAmount", line.netAmount, doc.currency);
  x.Open("cac:Item");
  x.Leaf("cbc:Name", line.name);
  taxCategory(x, "cac:ClassifiedTaxCategory", line.category, line.ratePercent);
  x.Close();
  x.Open("cac:Price");
  price(x, "cbc:PriceAmount", p.net, doc.currency);
  // "false" marks an allowance rather than a charge. For 100 less 10 percent the base is 100, the
  // allowance 10 and the price above it 90.
  if (p.discounted) {
    x.Open("cac:AllowanceCharge");
    x.Leaf("cbc:ChargeIndicator", "false");
    price(x, "cbc:Amount", p.discount, doc.currency);
    price(x, "cbc:BaseAmount", p.gross, doc.currency);
    x.Close();
  }
  x.Close();
  x.Close();
}

}  // namespace

// Root name and default namespace switch together, while the cac and cbc namespaces are common to
// both types. The calls below run in schema order and may not be rearranged. Finish closes the
// root.
std::string WriteUbl(const Document& doc) {
  XmlWriter x;
  const bool credit = IsCreditNote(doc);
  x.Open(credit ? "CreditNote" : "Invoice",
         {{"xmlns", credit ? "urn:oasis:names:specification:ubl:schema:xsd:CreditNote-2"
                           : "urn:oasis:names:specification:ubl:schema:xsd:Invoice-2"},
          {"xmlns:cac", "urn:oasis:names:specification:ubl:schema:xsd:CommonAggregateComponents-2"},
          {"xmlns:cbc", "urn:oasis:names:specification:ubl:schema:xsd:CommonBasicComponents-2"}});
  heading(x, doc);
  party(x, "cac:AccountingSupplierParty", doc.seller, WritesVatIds(doc));
  party(x, "cac:AccountingCustomerParty", doc.buyer, WritesVatIds(doc));
  delivery(x, doc);
  payment(x, doc);
  taxTotals(x, doc);
  monetaryTotal(x, doc);
  for (const auto& line : doc.lines) invoiceLine(x, doc, line);
  return x.Finish();
}

}  // namespace ledgora::einvoice
