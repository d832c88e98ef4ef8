/*
 * Turns a stored invoice or credit note, the customer and the business settings into the Document
 * that the e-invoice writers read. A credit note is first recast as an invoice, so both kinds run
 * through the same assembly, and what sets it apart is added afterwards. Amounts are parsed from
 * their stored text and not worked out anew, except that the VAT breakdown is summed from the
 * lines and the VAT total may be converted to another currency. A stored figure that can't be
 * parsed fails the whole assembly, while missing or malformed texts are carried along for the
 * readiness check to report.
 */
#include <optional>

#include <fmt/format.h>

#include "base/text.h"
#include "einvoice/identifiers.h"
#include "einvoicing/service.h"

namespace ledgora::einvoice {
namespace {

using decimal::Decimal;

std::string text(const std::string& s) {
  return text::TrimCopy(s);
}
std::string text(const std::optional<std::string>& s) {
  return text::TrimCopy(s.value_or(""));
}

// A missing key and a blank value both come back as an empty string, so callers have one case to
// test.
std::string value(const settings::Values& v, const char* key) {
  auto it = v.find(key);
  return it == v.end() ? std::string() : text::TrimCopy(it->second);
}

std::string firstOf(std::string a, std::string b) {
  return a.empty() ? b : a;
}

// The checked form when the text passes, else the text as typed: readiness
// then names what is wrong with it.
template <class Check>
std::string normalised(const std::string& typed, Check check) {
  // An empty text is a missing item, not a malformed one, and stays empty without being checked.
  if (typed.empty()) return typed;
  auto checked = check(typed);
  return checked ? *checked : typed;
}

// The label goes into the error, so a bad amount is reported as, say, "stored unit price".
Result<Decimal> figure(const std::string& stored, const char* what) {
  return TRY_WRAP(decimal::Parse(stored), fmt::format("stored {}", what));
}

Party seller(const settings::Values& b) {
  Party p;
  p.name = value(b, "COMPANY_NAME");
  p.address = {value(b, "COMPANY_STREET"),      value(b, "COMPANY_ADDRESS_LINE2"),
               value(b, "COMPANY_POSTCODE"),    value(b, "COMPANY_CITY"),
               value(b, "COMPANY_SUBDIVISION"), text::ToUpperAscii(value(b, "COMPANY_COUNTRY"))};
  p.vatId = normalised(value(b, "COMPANY_VAT_ID"), CheckVatId);
  // The national tax number goes beside the VAT ID, not in its place.
  auto taxId = value(b, "COMPANY_TAX_ID");
  // Compared both as typed and in its checked form, so that a VAT ID entered again in the tax
  // number field is not written a second time as a separate registration.
  if (taxId != p.vatId && normalised(taxId, CheckVatId) != p.vatId) p.taxRegistration = taxId;
  // Each part falls back on its own: a contact with only a phone number of its own still gets the
  // business's name and email.
  p.contact = {firstOf(value(b, "EINVOICE_CONTACT_NAME"), p.name),
               firstOf(value(b, "EINVOICE_CONTACT_PHONE"), value(b, "COMPANY_PHONE")),
               firstOf(value(b, "EINVOICE_CONTACT_EMAIL"), value(b, "COMPANY_EMAIL"))};
  p.endpoint = {value(b, "EINVOICE_ENDPOINT_SCHEME"), value(b, "EINVOICE_ENDPOINT_ID")};
  // "EM" is the scheme for an email address. It steps in only when scheme and ID are both blank; a
  // half-filled endpoint stays as entered instead of being silently replaced.
  if (p.endpoint.id.empty() && p.endpoint.scheme.empty()) p.endpoint = {"EM", p.contact.email};
  return p;
}

Party buyer(const customers::Customer& c) {
  Party p;
  p.name = text(c.name);
  p.address = {text(c.addressStreet), text(c.addressLine2),       text(c.addressPostcode),
               text(c.addressCity),   text(c.addressSubdivision), text(c.addressCountry)};
  p.vatId = normalised(text(c.vatId), CheckVatId);
  p.endpoint = {text(c.endpointScheme), text(c.endpointId)};
  // As for the seller, but a customer without an email keeps an empty endpoint, scheme included.
  if (p.endpoint.id.empty() && p.endpoint.scheme.empty() && !text(c.email).empty())
    p.endpoint = {"EM", text(c.email)};
  return p;
}

PaymentMeans payment(const settings::Values& b, const invoices::Invoice& inv) {
  PaymentMeans m;
  m.iban = normalised(value(b, "BANK_IBAN"), CheckIban);
  // Without an IBAN there is nothing to pay into: the code stays empty and the UBL writer leaves
  // the payment means out.
  if (m.iban.empty()) return m;
  // SEPA moves euros only; any other currency is a plain credit transfer.
  m.code = inv.currencyCode == "EUR" ? "58" : "30";
  // The invoice number serves as the payment reference, which lets an incoming transfer be matched
  // to its invoice.
  m.remittance = inv.number;
  m.accountHolder = firstOf(value(b, "BANK_ACCOUNT_HOLDER"), value(b, "COMPANY_NAME"));
  m.bic = normalised(value(b, "BANK_BIC"), CheckBic);
  return m;
}

// The reason every supply of these categories states, unless the invoice
// gives its own; exempt supplies need the user's own reason.
std::pair<std::string, std::string> standardReason(std::string_view category) {
  if (category == "AE") return {"Reverse charge", "VATEX-EU-AE"};
  if (category == "K") return {"Intra-Community supply", "VATEX-EU-IC"};
  if (category == "G") return {"Export outside the EU", "VATEX-EU-G"};
  if (category == "O") return {"Not subject to VAT", "VATEX-EU-O"};
  return {};
}

// A category chosen on the line wins. Otherwise a positive rate means standard rate, "S". A zero
// rate stays undecided, because zero-rated, exempt, reverse charge and export supplies all carry
// it and only the user can tell which applies.
std::string categoryOf(const invoices::Line& line, const Decimal& rate) {
  auto chosen = text(line.vatCategory);
  if (!chosen.empty()) return chosen;
  return rate.Sign() > 0 ? "S" : "";
}

// IDs count from 1 in stored order, whatever position the line itself carries. The net amount is
// the stored subtotal, so rounding done when the invoice was saved is kept.
Result<Line> line(const invoices::Line& stored, size_t index) {
  Line l;
  l.id = std::to_string(index + 1);
  l.name = stored.description;
  l.quantity = TRY(figure(stored.quantity, "quantity"));
  l.unitCode = firstOf(text(stored.unitCode), std::string(kDefaultUnit));
  l.unitPrice = TRY(figure(stored.unitPrice, "unit price"));
  l.discountPercent = TRY(figure(stored.discountPercent, "discount"));
  l.netAmount = TRY(figure(stored.lineSubtotal, "line subtotal"));
  l.ratePercent = TRY(figure(stored.taxRatePercent, "VAT rate"));
  l.category = categoryOf(stored, l.ratePercent);
  return l;
}

// Groups the lines by category and rate, in order of first appearance. Needs doc.lines filled from
// detail.lines in the same order, as both are read by one index. Tax is the sum of the stored line
// taxes, not rate times base: S lines at 19 percent with 100 net and 19.00 tax, and 50 net and
// 9.50 tax, make one group of 150 and 28.50, while a 7 percent line starts another.
Status breakdown(Document& doc, const invoices::Detail& detail) {
  for (size_t i = 0; i < detail.lines.size(); ++i) {
    const auto& l = doc.lines[i];
    auto tax = TRY(figure(detail.lines[i].lineTax, "line tax"));
    // Both parts of the key count: the same category at two rates needs two subtotals, and so do
    // two categories that share a zero rate.
    auto it = std::find_if(doc.taxes.begin(), doc.taxes.end(), [&](const TaxBreakdown& t) {
      return t.category == l.category && t.ratePercent == l.ratePercent;
    });
    if (it == doc.taxes.end()) {
      doc.taxes.push_back(TaxBreakdown{l.category, l.ratePercent, {}, {}, {}, {}});
      it = std::prev(doc.taxes.end());
    }
    it->taxable += l.netAmount;
    it->tax += tax;
  }
  for (auto& t : doc.taxes) {
    if (!CategoryNeedsExemptionReason(t.category)) continue;
    // Without a break, the last entry for a category is the one that holds.
    for (const auto& e : detail.vatExemptions) {
      if (e.category != t.category) continue;
      t.exemptionReason = text(e.reasonText);
      t.exemptionCode = text(e.reasonCode);
    }
    // The standard wording applies only when text and code are both blank, so a reason given
    // without a code is not paired with a standard one. Categories that standardReason doesn't
    // know stay blank.
    if (t.exemptionReason.empty() && t.exemptionCode.empty())
      std::tie(t.exemptionReason, t.exemptionCode) = standardReason(t.category);
  }
  return Ok();
}

// Only the invoice names a VAT currency, always with its rate: the default
// currency is a choice for new invoices, not the currency VAT is accounted in.
// The currency VAT is reported in where the business is registered, for the
// countries whose e-invoices we write; elsewhere the invoice says it.
std::string_view nationalCurrency(std::string_view country) {
  static constexpr std::pair<std::string_view, std::string_view> kCurrencies[] = {
      {"AD", "EUR"}, {"AT", "EUR"}, {"BE", "EUR"}, {"BG", "EUR"}, {"CH", "CHF"}, {"CY", "EUR"},
      {"CZ", "CZK"}, {"DE", "EUR"}, {"DK", "DKK"}, {"EE", "EUR"}, {"ES", "EUR"}, {"FI", "EUR"},
      {"FR", "EUR"}, {"GB", "GBP"}, {"GR", "EUR"}, {"HR", "EUR"}, {"HU", "HUF"}, {"IE", "EUR"},
      {"IS", "ISK"}, {"IT", "EUR"}, {"LI", "CHF"}, {"LT", "EUR"}, {"LU", "EUR"}, {"LV", "EUR"},
      {"MC", "EUR"}, {"MT", "EUR"}, {"NL", "EUR"}, {"NO", "NOK"}, {"PL", "PLN"}, {"PT", "EUR"},
      {"RO", "RON"}, {"SE", "SEK"}, {"SI", "EUR"}, {"SK", "EUR"}, {"SM", "EUR"}, {"VA", "EUR"},
  };
  for (const auto& [code, currency] : kCurrencies)
    if (code == country) return currency;
  // An empty result means the country implies no currency, and currencies() then adds nothing
  // unless the invoice names one.
  return {};
}

// VAT is owed in the business's national currency: an invoice in another
// one says how much VAT that is there, with the rate the user gives.
Status currencies(Document& doc, const invoices::Invoice& inv) {
  // The currency named on the invoice goes before the national one. Nothing is set when neither is
  // known or when it equals the document currency. Needs seller, currency and taxTotal filled in
  // first.
  std::string reported = text(inv.taxCurrencyCode);
  if (reported.empty()) reported = std::string(nationalCurrency(doc.seller.address.country));
  if (reported.empty() || reported == doc.currency) return Ok();
  doc.taxCurrency = reported;
  auto rate = text(inv.taxExchangeRate);
  // The currency is recorded even when no total can be worked out; ReportsTaxCurrency then keeps
  // the UBL file from naming it. A rate counts only if the invoice itself names the currency it
  // belongs to.
  if (rate.empty() || text(inv.taxCurrencyCode).empty()) return Ok();
  // The rate is the price of one unit of the document currency: 190.00 EUR of VAT at 4.30 gives
  // 817.00 PLN.
  doc.taxTotalInTaxCurrency = (doc.taxTotal * TRY(figure(rate, "exchange rate"))).Round(2);
  return Ok();
}

// The credit note in the invoice's shape, so the invoice's assembly reads it:
// the corrected invoice's references stand, the rest is the credit note's.
invoices::Detail asInvoice(const creditnotes::Detail& credit, const invoices::Detail& corrected) {
  const creditnotes::CreditNote& cn = credit.creditNote;
  invoices::Detail d;
  // Starts from a full copy, and inv refers to that copy, so the corrected invoice stays
  // untouched. Fields not overwritten below carry over, among them the buyer and order references,
  // delivery date, period, VAT currency and exchange rate. A field added to Invoice is therefore
  // inherited by credit notes unless it is reset here.
  invoices::Invoice& inv = d.invoice = corrected.invoice;
  inv.number = cn.number;
  inv.issueDate = cn.issueDate;
  inv.dueDate.clear();
  inv.currencyCode = cn.currencyCode;
  inv.notes = cn.notes;
  inv.subtotal = cn.subtotal;
  inv.taxTotal = cn.taxTotal;
  inv.total = cn.total;
  // Payments on the corrected invoice don't count against the credit note, so its whole total
  // stands as the balance.
  inv.amountPaid = "0";
  inv.balance = cn.total;
  // The two line types are separate, so fields are copied one by one; a new line field reaches the
  // e-invoice of a credit note only if it is added here too.
  for (const creditnotes::Line& l : credit.lines) {
    invoices::Line line;
    line.position = l.position;
    line.description = l.description;
    line.quantity = l.quantity;
    line.unitPrice = l.unitPrice;
    line.discountPercent = l.discountPercent;
    line.taxLabel = l.taxLabel;
    line.taxRatePercent = l.taxRatePercent;
    line.lineSubtotal = l.lineSubtotal;
    line.lineTax = l.lineTax;
    line.lineTotal = l.lineTotal;
    line.unitCode = l.unitCode;
    line.vatCategory = l.vatCategory;
    d.lines.push_back(std::move(line));
  }
  // The reasons are the credit note's own, not those of the corrected invoice.
  d.vatExemptions = credit.vatExemptions;
  return d;
}

}  // namespace

// Holds every setting that seller() and payment() read, plus the default format. A key read there
// but not listed here would look blank to a caller that loads its settings by this list.
const std::vector<std::string>& BusinessKeys() {
  static const std::vector<std::string> keys = {"COMPANY_NAME",
                                                "COMPANY_EMAIL",
                                                "COMPANY_PHONE",
                                                "COMPANY_TAX_ID",
                                                "COMPANY_STREET",
                                                "COMPANY_ADDRESS_LINE2",
                                                "COMPANY_POSTCODE",
                                                "COMPANY_CITY",
                                                "COMPANY_SUBDIVISION",
                                                "COMPANY_COUNTRY",
                                                "COMPANY_VAT_ID",
                                                "BANK_IBAN",
                                                "BANK_BIC",
                                                "BANK_ACCOUNT_HOLDER",
                                                "EINVOICE_DEFAULT_FORMAT",
                                                "EINVOICE_CONTACT_NAME",
                                                "EINVOICE_CONTACT_PHONE",
                                                "EINVOICE_CONTACT_EMAIL",
                                                "EINVOICE_ENDPOINT_SCHEME",
                                                "EINVOICE_ENDPOINT_ID"};
  return keys;
}

// The order of steps matters: breakdown needs the lines, and currencies needs the seller's
// country, the document currency and the tax total. The first figure that fails to parse returns
// its error, so no half-filled Document gets out.
Result<Document> Assemble(const invoices::Detail& detail, const customers::Customer& customer,
                          const settings::Values& business, Format format) {
  const auto& inv = detail.invoice;
  Document doc;
  doc.format = format;
  doc.number = inv.number;
  doc.issueDate = inv.issueDate;
  doc.dueDate = inv.dueDate;
  doc.currency = inv.currencyCode;
  doc.buyerReference = firstOf(text(inv.buyerReference), text(customer.buyerReference));
  doc.orderReference = text(inv.orderReference);
  doc.deliveryDate = text(inv.deliveryDate);
  doc.periodStart = text(inv.periodStart);
  doc.periodEnd = text(inv.periodEnd);
  if (auto notes = text(inv.notes); !notes.empty()) doc.notes.push_back(notes);
  doc.seller = seller(business);
  doc.buyer = buyer(customer);
  doc.payment = payment(business, inv);
  for (size_t i = 0; i < detail.lines.size(); ++i)
    doc.lines.push_back(TRY(line(detail.lines[i], i)));
  TRY(breakdown(doc, detail));
  // The totals are the stored ones and are not compared with the sum of the lines here.
  doc.lineTotal = TRY(figure(inv.subtotal, "subtotal"));
  doc.taxTotal = TRY(figure(inv.taxTotal, "tax total"));
  doc.grandTotal = TRY(figure(inv.total, "total"));
  doc.paid = TRY(figure(inv.amountPaid, "amount paid"));
  doc.due = TRY(figure(inv.balance, "balance"));
  TRY(currencies(doc, inv));
  return doc;
}

// Runs the invoice assembly on the recast credit note, then sets the type, the reference to the
// corrected invoice, the terms and the reason, none of which the recast invoice supplies.
Result<Document> Assemble(const creditnotes::Detail& detail, const invoices::Detail& corrected,
                          const customers::Customer& customer, const settings::Values& business,
                          Format format) {
  Document doc = TRY(Assemble(asInvoice(detail, corrected), customer, business, format));
  const creditnotes::CreditNote& cn = detail.creditNote;
  doc.typeCode = std::string(kCreditNoteType);
  // Taken from the invoice itself when at hand: what the buyer's books hold.
  std::string number = firstOf(text(corrected.invoice.number), text(cn.invoiceNumber));
  std::string date = firstOf(text(corrected.invoice.issueDate), text(cn.invoiceIssueDate));
  // The number decides: without one there is neither a reference nor payment terms, even if a date
  // is known. A number without a date is still a usable reference.
  if (!number.empty()) doc.preceding = PrecedingInvoice{number, date};
  if (!number.empty()) doc.paymentTerms = fmt::format("Credited against invoice {}.", number);
  // Why the invoice is credited, first, as the printed credit note says it.
  if (auto reason = text(cn.reason); !reason.empty()) doc.notes.insert(doc.notes.begin(), reason);
  return doc;
}

}  // namespace ledgora::einvoice
