// UN/CEFACT Cross Industry Invoice D16B with EN 16931 content. The schema
// fixes the order of every element, so each block below follows it.
#include <string>

#include "einvoice/writer.h"
#include "einvoice/writer_shared.h"
#include "einvoice/xml.h"

namespace ledgora::einvoice {
namespace {

using decimal::Decimal;

// Totals leave with two decimals, so 12.5 is written 12.50. Unit prices, quantities and rates go
// through String() instead, so this does not cut them to two places.
std::string amount(const Decimal& d) {
  return d.StringFixed(2);
}

// Format 102 is YYYYMMDD.
std::string date102(std::string_view isoDate) {
  std::string out;
  // Only hyphens are dropped, so 2025-03-09 becomes 20250309. Nothing is validated: a time part
  // would reach the output unchanged, and an empty date would give an empty element, which is why
  // the optional dates are tested before they get here.
  for (char c : isoDate)
    if (c != '-') out += c;
  return out;
}

// Wraps the date in a udt child. precedingInvoice builds its date by hand because that element
// takes the qdt type.
void dateTime(XmlWriter& x, std::string_view element, std::string_view isoDate) {
  x.Open(element);
  x.Leaf("udt:DateTimeString", date102(isoDate), {{"format", "102"}});
  x.Close();
}

void context(XmlWriter& x, const Document& doc) {
  x.Open("rsm:ExchangedDocumentContext");
  // The business process must stand before the guideline, and only this format states it.
  if (doc.format == Format::XRechnungCii) {
    x.Open("ram:BusinessProcessSpecifiedDocumentContextParameter");
    x.Leaf("ram:ID", kBillingProcess);
    x.Close();
  }
  x.Open("ram:GuidelineSpecifiedDocumentContextParameter");
  x.Leaf("ram:ID", GuidelineId(doc.format));
  x.Close();
  x.Close();
}

void header(XmlWriter& x, const Document& doc) {
  x.Open("rsm:ExchangedDocument");
  x.Leaf("ram:ID", doc.number);
  x.Leaf("ram:TypeCode", doc.typeCode);
  dateTime(x, "ram:IssueDateTime", doc.issueDate);
  for (const auto& note : doc.notes) {
    x.Open("ram:IncludedNote");
    x.Leaf("ram:Content", note);
    x.Close();
  }
  x.Close();
}

void lineTax(XmlWriter& x, const Line& line) {
  x.Open("ram:ApplicableTradeTax");
  x.Leaf("ram:TypeCode", "VAT");
  x.Leaf("ram:CategoryCode", line.category);
  // breakdown asks the same WritesRate question, so a line and its summary agree on whether a
  // category carries a rate.
  if (WritesRate(line.category)) x.Leaf("ram:RateApplicablePercent", line.ratePercent.String());
  x.Close();
}

// All price figures and the billed quantity come from one PriceOf result. Take the quantity from
// there too, not from the line, so that it stays matched to the price it was worked out with.
void lineItem(XmlWriter& x, const Line& line) {
  const LinePrice price = PriceOf(line);
  x.Open("ram:IncludedSupplyChainTradeLineItem");
  x.Open("ram:AssociatedDocumentLineDocument");
  x.Leaf("ram:LineID", line.id);
  x.Close();
  x.Open("ram:SpecifiedTradeProduct");
  x.Leaf("ram:Name", line.name);
  x.Close();

  x.Open("ram:SpecifiedLineTradeAgreement");
  // Gross price and allowance appear only for a discounted line; the net price is always written.
  // In EN 16931 the allowance is per unit and net is gross less allowance: 10 less 1 gives 9.
  if (price.discounted) {
    x.Open("ram:GrossPriceProductTradePrice");
    x.Leaf("ram:ChargeAmount", price.gross.String());
    x.Open("ram:AppliedTradeAllowanceCharge");
    x.Open("ram:ChargeIndicator");
    // False marks an allowance; true would turn the discount into a charge.
    x.Leaf("udt:Indicator", "false");
    x.Close();
    x.Leaf("ram:ActualAmount", price.discount.String());
    x.Close();
    x.Close();
  }
  x.Open("ram:NetPriceProductTradePrice");
  x.Leaf("ram:ChargeAmount", price.net.String());
  x.Close();
  x.Close();

  x.Open("ram:SpecifiedLineTradeDelivery");
  x.Leaf("ram:BilledQuantity", price.quantity.String(), {{"unitCode", line.unitCode}});
  x.Close();

  x.Open("ram:SpecifiedLineTradeSettlement");
  lineTax(x, line);
  x.Open("ram:SpecifiedTradeSettlementLineMonetarySummation");
  x.Leaf("ram:LineTotalAmount", amount(line.netAmount));
  x.Close();
  x.Close();
  x.Close();
}

// The postcode comes before the street in this schema. The wrapper is written even when every part
// is empty.
void address(XmlWriter& x, const PostalAddress& a) {
  x.Open("ram:PostalTradeAddress");
  x.LeafIfAny("ram:PostcodeCode", a.postcode);
  x.LeafIfAny("ram:LineOne", a.street);
  x.LeafIfAny("ram:LineTwo", a.line2);
  x.LeafIfAny("ram:CityName", a.city);
  x.LeafIfAny("ram:CountryID", a.country);
  x.LeafIfAny("ram:CountrySubDivisionName", a.subdivision);
  x.Close();
}

void contact(XmlWriter& x, const Contact& c) {
  // Without this return a party with no contact details would get an empty DefinedTradeContact.
  if (c.name.empty() && c.phone.empty() && c.email.empty()) return;
  x.Open("ram:DefinedTradeContact");
  x.LeafIfAny("ram:PersonName", c.name);
  if (!c.phone.empty()) {
    x.Open("ram:TelephoneUniversalCommunication");
    x.Leaf("ram:CompleteNumber", c.phone);
    x.Close();
  }
  if (!c.email.empty()) {
    x.Open("ram:EmailURIUniversalCommunication");
    x.Leaf("ram:URIID", c.email);
    x.Close();
  }
  x.Close();
}

// An empty id writes nothing, so party can call this without testing first.
void taxRegistration(XmlWriter& x, std::string_view id, std::string_view scheme) {
  if (id.empty()) return;
  x.Open("ram:SpecifiedTaxRegistration");
  x.Leaf("ram:ID", id, {{"schemeID", scheme}});
  x.Close();
}

void party(XmlWriter& x, std::string_view element, const Party& p, bool vatId) {
  x.Open(element);
  x.Leaf("ram:Name", p.name);
  contact(x, p.contact);
  address(x, p.address);
  if (!p.endpoint.id.empty()) {
    x.Open("ram:URIUniversalCommunication");
    x.Leaf("ram:URIID", p.endpoint.id, {{"schemeID", p.endpoint.scheme}});
    x.Close();
  }
  // VA marks a VAT identifier and FC a local tax number. The vatId flag holds back only the first;
  // the FC registration is written whenever it is filled.
  if (vatId) taxRegistration(x, p.vatId, "VA");
  taxRegistration(x, p.taxRegistration, "FC");
  x.Close();
}

void agreement(XmlWriter& x, const Document& doc) {
  x.Open("ram:ApplicableHeaderTradeAgreement");
  x.LeafIfAny("ram:BuyerReference", doc.buyerReference);
  // Both parties get the same WritesVatIds answer, so VAT identifiers are allowed for seller and
  // buyer together or for neither.
  party(x, "ram:SellerTradeParty", doc.seller, WritesVatIds(doc));
  party(x, "ram:BuyerTradeParty", doc.buyer, WritesVatIds(doc));
  if (!doc.orderReference.empty()) {
    x.Open("ram:BuyerOrderReferencedDocument");
    x.Leaf("ram:IssuerAssignedID", doc.orderReference);
    x.Close();
  }
  x.Close();
}

// The delivery element is written even when neither child applies. The ship-to party carries
// nothing but the buyer's address.
void delivery(XmlWriter& x, const Document& doc) {
  x.Open("ram:ApplicableHeaderTradeDelivery");
  if (NeedsDeliverToCountry(doc)) {
    x.Open("ram:ShipToTradeParty");
    address(x, doc.buyer.address);
    x.Close();
  }
  if (!doc.deliveryDate.empty()) {
    x.Open("ram:ActualDeliverySupplyChainEvent");
    dateTime(x, "ram:OccurrenceDateTime", doc.deliveryDate);
    x.Close();
  }
  x.Close();
}

void paymentMeans(XmlWriter& x, const PaymentMeans& p) {
  x.Open("ram:SpecifiedTradeSettlementPaymentMeans");
  x.Leaf("ram:TypeCode", p.code);
  // The account holder hangs on the IBAN: without one, the name is not written. The BIC is tested
  // separately.
  if (!p.iban.empty()) {
    x.Open("ram:PayeePartyCreditorFinancialAccount");
    x.Leaf("ram:IBANID", p.iban);
    x.LeafIfAny("ram:AccountName", p.accountHolder);
    x.Close();
  }
  if (!p.bic.empty()) {
    x.Open("ram:PayeeSpecifiedCreditorFinancialInstitution");
    x.Leaf("ram:BICID", p.bic);
    x.Close();
  }
  x.Close();
}

// The exemption text and its code are not neighbours: the text goes before the basis amount and
// the code after the category. For 100 taxed at 19 percent the amounts read 19.00, then 100.00.
void breakdown(XmlWriter& x, const TaxBreakdown& t) {
  x.Open("ram:ApplicableTradeTax");
  x.Leaf("ram:CalculatedAmount", amount(t.tax));
  x.Leaf("ram:TypeCode", "VAT");
  x.LeafIfAny("ram:ExemptionReason", t.exemptionReason);
  x.Leaf("ram:BasisAmount", amount(t.taxable));
  x.Leaf("ram:CategoryCode", t.category);
  x.LeafIfAny("ram:ExemptionReasonCode", t.exemptionCode);
  if (WritesRate(t.category)) x.Leaf("ram:RateApplicablePercent", t.ratePercent.String());
  x.Close();
}

void period(XmlWriter& x, const Document& doc) {
  // One end of the period is enough; the missing end is simply left out.
  if (doc.periodStart.empty() && doc.periodEnd.empty()) return;
  x.Open("ram:BillingSpecifiedPeriod");
  if (!doc.periodStart.empty()) dateTime(x, "ram:StartDateTime", doc.periodStart);
  if (!doc.periodEnd.empty()) dateTime(x, "ram:EndDateTime", doc.periodEnd);
  x.Close();
}

void paymentTerms(XmlWriter& x, const Document& doc) {
  if (doc.paymentTerms.empty() && doc.dueDate.empty()) return;
  x.Open("ram:SpecifiedTradePaymentTerms");
  x.LeafIfAny("ram:Description", doc.paymentTerms);
  if (!doc.dueDate.empty()) dateTime(x, "ram:DueDateDateTime", doc.dueDate);
  x.Close();
}

void totals(XmlWriter& x, const Document& doc) {
  x.Open("ram:SpecifiedTradeSettlementHeaderMonetarySummation");
  x.Leaf("ram:LineTotalAmount", amount(doc.lineTotal));
  // The tax basis repeats the line total because this writer puts out no allowances or charges at
  // document level. Adding those would mean giving the basis its own figure.
  x.Leaf("ram:TaxBasisTotalAmount", amount(doc.lineTotal));
  x.Leaf("ram:TaxTotalAmount", amount(doc.taxTotal), {{"currencyID", doc.currency}});
  // The second tax total repeats the element in the tax currency, told apart by currencyID. The
  // value is dereferenced without a test here, so ReportsTaxCurrency may be true only when it is
  // set.
  if (ReportsTaxCurrency(doc))
    x.Leaf("ram:TaxTotalAmount", amount(*doc.taxTotalInTaxCurrency),
           {{"currencyID", doc.taxCurrency}});
  x.Leaf("ram:GrandTotalAmount", amount(doc.grandTotal));
  if (!doc.paid.IsZero()) x.Leaf("ram:TotalPrepaidAmount", amount(doc.paid));
  // The due amount is taken from the document, not computed here. With lines of 100.00, tax of
  // 19.00 and 19.00 paid, the caller must supply 119.00 as grand total and 100.00 as due.
  x.Leaf("ram:DuePayableAmount", amount(doc.due));
  x.Close();
}

void precedingInvoice(XmlWriter& x, const Document& doc) {
  // Only an invoice that refers to an earlier one gets this element; the earlier number is then
  // always written, its date only if known.
  if (!doc.preceding) return;
  x.Open("ram:InvoiceReferencedDocument");
  x.Leaf("ram:IssuerAssignedID", doc.preceding->number);
  if (!doc.preceding->issueDate.empty()) {
    x.Open("ram:FormattedIssueDateTime");
    x.Leaf("qdt:DateTimeString", date102(doc.preceding->issueDate), {{"format", "102"}});
    x.Close();
  }
  x.Close();
}

void settlement(XmlWriter& x, const Document& doc) {
  // An empty payment code switches off both the payment means and the remittance text, even if the
  // other payment fields are filled.
  const bool paying = !doc.payment.code.empty();
  x.Open("ram:ApplicableHeaderTradeSettlement");
  if (paying) x.LeafIfAny("ram:PaymentReference", doc.payment.remittance);
  // The tax currency goes before the invoice currency. This is the condition totals uses, so the
  // code and the second tax total appear together.
  if (ReportsTaxCurrency(doc)) x.Leaf("ram:TaxCurrencyCode", doc.taxCurrency);
  x.Leaf("ram:InvoiceCurrencyCode", doc.currency);
  if (paying) paymentMeans(x, doc.payment);
  for (const auto& t : doc.taxes) breakdown(x, t);
  period(x, doc);
  paymentTerms(x, doc);
  totals(x, doc);
  precedingInvoice(x, doc);
  x.Close();
}

}  // namespace

std::string WriteCii(const Document& doc) {
  XmlWriter x;
  // The helpers write these four prefixes literally, so each must be declared on the root.
  x.Open("rsm:CrossIndustryInvoice",
         {{"xmlns:rsm", "urn:un:unece:uncefact:data:standard:CrossIndustryInvoice:100"},
          {"xmlns:ram",
           "urn:un:unece:uncefact:data:standard:ReusableAggregateBusinessInformationEntity:100"},
          {"xmlns:qdt", "urn:un:unece:uncefact:data:standard:QualifiedDataType:100"},
          {"xmlns:udt", "urn:un:unece:uncefact:data:standard:UnqualifiedDataType:100"}});
  context(x, doc);
  header(x, doc);
  x.Open("rsm:SupplyChainTradeTransaction");
  // Lines come before the three header blocks inside the transaction, and those keep the order
  // agreement, delivery, settlement.
  for (const auto& line : doc.lines) lineItem(x, line);
  agreement(x, doc);
  delivery(x, doc);
  settlement(x, doc);
  // The transaction and the root are still open at this point and are left to Finish.
  return x.Finish();
}

}  // namespace ledgora::einvoice
