/*
 * Builds a corpus of invoice documents in memory, has WriteXml turn them into XML in four formats,
 * and reads the result back with libxml2 to compare it with the source. Cases are assembled from a
 * base document, their lines and an optional change, and are totalled last, so the expected
 * figures come from the document and not from the writer. forEachWritten and forEachWrittenLine
 * drive most checks, with XPath tables giving the place of a value in the CII and UBL syntaxes.
 * Further tests compare element paths with example files and run xmllint and a Python rule checker
 * over files in a temporary directory. Credit notes are derived from the same corpus and held
 * against invoices with the same content.
 */
#include "einvoice/writer.h"

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <libxml/parser.h>
#include <libxml/tree.h>
#include <libxml/xpath.h>
#include <libxml/xpathInternals.h>

#include "support/process.h"
#include "support/temp_dir.h"

namespace ledgora::einvoice {
namespace {

using decimal::Decimal;

// The text must be a valid decimal, because the parse result is dereferenced as present. Taking
// text keeps figures such as 0.0123456789 out of binary floating point, where they would lose
// their exact value before reaching the writer.
Decimal dec(std::string_view text) {
  return *decimal::Parse(text);
}

// The corpus loops take their formats from this list, so a format that is missing here goes
// untested. The schema maps further down are read with at(), which throws for a format they lack,
// so a new entry here needs one there too.
constexpr Format kFormats[] = {Format::FacturX, Format::XRechnungCii, Format::XRechnungUbl,
                               Format::Peppol};

// ---- The corpus: each document built the way the books store one. ----

struct Exemption {
  // Keyed by category alone: settle copies the code and reason into each breakdown of that
  // category, whatever its rate.
  std::string category, code, reason;
};

// The line id stays unset here, because settle numbers the lines once they are in a document.
// Quantity, price, discount and rate are passed as text and go through dec.
Line line(std::string name, std::string_view qty, std::string_view price, std::string_view discount,
          std::string category, std::string_view rate) {
  Line l;
  l.name = std::move(name);
  l.quantity = dec(qty);
  l.unitCode = "C62";
  l.unitPrice = dec(price);
  l.discountPercent = dec(discount);
  // The exact product is rounded once, at the end. Three at 19.99 less 12.5 % is 59.97 * 0.875 =
  // 52.47375, stored as 52.47. Rounding the discounted unit price first could give a different net
  // for large quantities, and the price test checks against this figure.
  l.netAmount =
      (l.quantity * l.unitPrice * (Decimal(1) - l.discountPercent * dec("0.01"))).Round(2);
  l.category = std::move(category);
  l.ratePercent = dec(rate);
  return l;
}

// Numbers the lines and sums them as the books do: tax per line, rounded,
// then per category and rate.
void settle(Document& d, const std::vector<Exemption>& exemptions = {}) {
  // Clearing the breakdowns and totals first makes settle repeatable on the same document. The
  // paid amount and the tax currency are inputs and are left alone, so they must be set before
  // this runs.
  d.taxes.clear();
  d.lineTotal = d.taxTotal = Decimal();
  int n = 0;
  for (auto& l : d.lines) {
    l.id = std::to_string(++n);
    const Decimal tax = (l.netAmount * l.ratePercent * dec("0.01")).Round(2);
    // The pointer is looked up afresh for each line, since emplace_back may move the breakdowns
    // and leave an older pointer dangling. Category and rate together form the key, so S at 19 and
    // S at 7 stay apart.
    TaxBreakdown* found = nullptr;
    for (auto& t : d.taxes)
      if (t.category == l.category && t.ratePercent == l.ratePercent) found = &t;
    if (!found) {
      // New breakdowns go at the end, so they stand in the order in which their category and rate
      // first appear. The tests pair written breakdowns with these by position and depend on that
      // order.
      found = &d.taxes.emplace_back();
      found->category = l.category;
      found->ratePercent = l.ratePercent;
      for (const auto& e : exemptions)
        if (e.category == l.category) {
          found->exemptionCode = e.code;
          found->exemptionReason = e.reason;
        }
    }
    // Both sums use amounts already rounded per line and are not rounded again. The breakdowns
    // therefore add up to the document totals to the cent.
    found->taxable += l.netAmount;
    found->tax += tax;
    d.lineTotal += l.netAmount;
    d.taxTotal += tax;
  }
  d.grandTotal = d.lineTotal + d.taxTotal;
  // Needs the grand total from the step before. With 600 net, 114 tax and 100 already paid, the
  // grand total is 714 and 614 remains due.
  d.due = d.grandTotal - d.paid;
  // The rate is a fixed test figure, applied to the total and rounded once: 114 * 0.9123 =
  // 104.0022 becomes 104.00. Without a tax currency the optional stays empty, and the totals test
  // then expects no second amount.
  if (!d.taxCurrency.empty()) d.taxTotalInTaxCurrency = (d.taxTotal * dec("0.9123")).Round(2);
}

// A document with most optional values filled in, so that a case only has to clear or replace what
// it is about. It has no lines and no totals yet; callers add lines and then call settle.
Document base() {
  Document d;
  d.number = "RE-2027-0042";
  d.issueDate = "2027-01-04";
  d.dueDate = "2027-01-18";
  d.currency = "EUR";
  d.buyerReference = "04011000-12345-03";
  d.orderReference = "PO-77";
  d.deliveryDate = "2027-01-02";
  d.notes = {"Thank you for your order.", "Nordlicht Studio GmbH, Amtsgericht Berlin HRB 1234"};
  d.paymentTerms = "Payable within 14 days";
  // The nested values are filled by position: name, address, VAT id, tax registration, electronic
  // address as scheme and id, then contact as name, phone and e-mail. All leaves are strings, so
  // swapping two still compiles. The empty strings are deliberate input, as an empty value must
  // leave its element out.
  d.seller = {"Nordlicht Studio GmbH",
              {"Hauptstraße 1", "Hinterhaus", "10115", "Berlin", "", "DE"},
              "DE123456789",
              "12/345/67890",
              {"EM", "billing@nordlicht.example"},
              {"Ada Berg", "+49 30 123456", "ada@nordlicht.example"}};
  // Complements the seller: this address has a region but no second line, and there is no tax
  // registration or phone. Between the two parties, address parts are met both filled and empty
  // within one document.
  d.buyer = {"Stadtwerke Musterstadt",
             {"Am Markt 5", "", "20095", "Hamburg", "Hamburg", "DE"},
             "DE987654321",
             "",
             {"0204", "04011000-12345-03"},
             {"Jens Kühn", "", "einkauf@stadtwerke.example"}};
  // Filled by position as payment code, remittance text, IBAN, account holder and BIC.
  d.payment = {"58", "RE-2027-0042", "DE89370400440532013000", "Nordlicht Studio GmbH",
               "COBADEFFXXX"};
  return d;
}

// Street, postcode and city are fixed; only the country and the VAT id vary between callers. An
// empty id stands for a buyer without one, as in the export case.
void sellAbroad(Document& d, std::string country, std::string vatId) {
  d.buyer.address = {"Rue de la Paix 3", "", "75002", "Paris", "", std::move(country)};
  d.buyer.vatId = std::move(vatId);
  d.buyer.endpoint = {"EM", "compta@client.example"};
}

// The name appears only in failure traces, so it may hold spaces and commas. Files written to disk
// take their names from counters instead.
struct Case {
  std::string name;
  Document doc;
};

using Shape = std::function<void(Document&)>;

std::vector<Case> buildCorpus() {
  std::vector<Case> cases;
  auto add = [&](std::string name, std::vector<Line> lines, std::vector<Exemption> exemptions = {},
                 const Shape& shape = {}) {
    // The order matters: the case's change comes before settle because it may set the paid amount
    // or a tax currency, both of which feed the totals. Totals set by such a change would be
    // overwritten.
    Document d = base();
    d.lines = std::move(lines);
    if (shape) shape(d);
    settle(d, exemptions);
    cases.push_back({std::move(name), std::move(d)});
  };
  add("one standard rate", {line("Design workshop", "2", "450", "0", "S", "19"),
                            line("Travel", "1", "86.4", "0", "S", "19")});
  // Four lines give three breakdowns. The first and third line share S at 19 and merge into 660
  // taxable with 68.40 + 57.00 = 125.40 tax, although another rate stands between them; S at 7 and
  // Z at 0 follow.
  add("three rates", {line("Consulting", "3", "120", "0", "S", "19"),
                      line("Printed catalogue", "40", "2.35", "0", "S", "7"),
                      line("Design workshop", "1", "300", "0", "S", "19"),
                      line("Exported brochure shipping", "1", "12", "0", "Z", "0")});
  // The discounts give 52.47375 and 155.5407777 before rounding, stored as 52.47 and 155.54. The
  // gift at 100 % comes to zero while its unit price is still 49, so gross price and discount have
  // to be written for a free line.
  add("discounted and fully discounted lines",
      {line("Licence", "3", "19.99", "12.5", "S", "19"),
       line("Support hours", "7", "33.33", "33.333", "S", "19"),
       line("Welcome gift", "1", "49", "100", "S", "19")});
  // A minus sign can sit on the price or on the quantity, and both occur here, once with a
  // discount. The lines come to 200, -35.50, -8.40 and -15.00, a total of 141.10. creditNotes
  // leaves this case out because of those signs.
  add("negative line", {line("Monthly plan", "1", "200", "0", "S", "19"),
                        line("Credit for outage", "1", "-35.5", "0", "S", "19"),
                        line("Returned cables", "-2", "4.2", "0", "S", "19"),
                        line("Credit, discounted", "2", "-10", "25", "S", "19")});
  // Zero is reached in two ways, through a zero price and through a zero quantity with a price of
  // 10. Neither line may vanish, since the tests require as many written lines as stored ones.
  add("zero line",
      {line("Hosting", "1", "25", "0", "S", "19"), line("Free setup", "1", "0", "0", "S", "19"),
       line("Nothing delivered", "0", "10", "0", "S", "19")});
  // Guards against prices being cut to cents. 1234.5678 * 0.0123456789 is about 15.2416, stored as
  // 15.24, whereas a price of 0.01 would give 12.35.
  add("many-decimal quantity and price",
      {line("Energy", "1234.5678", "0.0123456789", "0", "S", "19"),
       line("Fractional shares", "0.333333", "3.14159265", "7.5", "S", "19")});
  // Each line carries 0.005 tax before rounding, so three equally rounded amounts add up to 0.00
  // or 0.03. Taxing the category's 0.30 at once gives 0.015, which rounds to neither. A writer
  // that recomputed the tax from the taxable sum would therefore fail here.
  add("per-line rounding the category sum would not give",
      {line("Sticker", "1", "0.1", "0", "S", "5"), line("Sticker", "1", "0.1", "0", "S", "5"),
       line("Sticker", "1", "0.1", "0", "S", "5")});
  add("reverse charge", {line("Software development", "10", "95", "0", "AE", "0")},
      {{"AE", "VATEX-EU-AE", "Reverse charge: VAT due by the recipient"}},
      [](Document& d) { sellAbroad(d, "FR", "FR40303265045"); });
  // Swaps the delivery date for a billing period, so the period's start and end are written by
  // this case alone. Category K is also what makes the tests expect a delivery country, here AT
  // from the buyer's address.
  add("intra-community supply", {line("Machine parts", "12", "18.75", "0", "K", "0")},
      {{"K", "VATEX-EU-IC", "Intra-community supply"}}, [](Document& d) {
        sellAbroad(d, "AT", "ATU12345678");
        d.deliveryDate.clear();
        d.periodStart = "2026-12-01";
        d.periodEnd = "2026-12-31";
      });
  // Mixes an exempt line with a taxed one. The exemption is matched by category, so only the E
  // breakdown receives a code and the S breakdown must be written without one.
  add("exempt",
      {line("Medical treatment", "1", "180", "0", "E", "0"),
       line("Report copy", "1", "15", "0", "S", "19")},
      {{"E", "VATEX-EU-132-1C", "Exempt under Article 132(1)(c)"}});
  add("export", {line("Exported goods", "5", "60", "0", "G", "0")},
      {{"G", "VATEX-EU-G", "Export outside the EU"}}, [](Document& d) { sellAbroad(d, "US", ""); });
  // Both VAT ids are cleared because an invoice with O lines names none. Had the document kept
  // them, the test that looks up each stored value would expect ids that the writer leaves out. A
  // separate test covers documents that do keep them.
  add("not subject to VAT alone", {line("Membership fee", "1", "120", "0", "O", "0")},
      {{"O", "VATEX-EU-O", "Not subject to VAT"}}, [](Document& d) {
        d.seller.vatId.clear();
        d.buyer.vatId.clear();
      });
  // The only case with a tax currency, so the only one that has two tax totals, told apart by
  // their currency. It is also the one with a partial payment.
  add("tax reported in a second currency, part paid",
      {line("Consulting", "4", "150", "0", "S", "19")}, {}, [](Document& d) {
        d.currency = "USD";
        d.taxCurrency = "EUR";
        d.paid = dec("100");
      });
  // The paid amount has to match what settle computes: 2 * 95 = 190.00, plus 36.10 tax, is 226.10,
  // leaving zero due. Clearing the optional values in one go checks that their elements are left
  // out and not written empty.
  add("paid in full, without payment means, references, notes or contacts",
      {line("Workshop ticket", "2", "95", "0", "S", "19")}, {}, [](Document& d) {
        d.paid = dec("226.10");
        d.payment = {};
        d.buyerReference.clear();
        d.orderReference.clear();
        d.notes.clear();
        d.paymentTerms.clear();
        d.dueDate.clear();
        d.deliveryDate.clear();
        d.seller.taxRegistration.clear();
        d.seller.address.line2.clear();
        d.seller.contact = {};
        d.buyer.contact = {};
        d.buyer.endpoint = {};
      });
  std::string longName;
  // Sixty repetitions give a name of about 1,800 characters with three markup characters in each
  // round. It ends in a space, so a writer that trimmed or shortened names would fail the
  // read-back comparison.
  for (int i = 0; i < 60; ++i) longName += "Μελέτη & σχεδιασμός <φάση " + std::to_string(i) + "> ";
  add("long Greek and CJK text with markup characters",
      {line(longName, "1", "1000", "0", "S", "19"),
       line("翻訳サービス（日本語→ελληνικά）", "2.5", "80", "0", "S", "19")},
      {}, [](Document& d) {
        d.buyer.name = "株式会社 東京デザイン & <パートナーズ> \"Ω\"";
        d.notes = {"Σας ευχαριστούμε — 謝謝 — a < b && c > d", "Tab\there, ]]> and 'quotes'"};
        d.paymentTerms = "支払期限: 14日 & no <discount>";
      });
  return cases;
}

// Built on first use and then shared by the tests. It is const, so a test copies a document before
// changing it, and one test cannot affect another.
const std::vector<Case>& corpus() {
  static const std::vector<Case> cases = buildCorpus();
  return cases;
}

std::string formatTrace(const Case& c, Format f) {
  return c.name + " as " + std::string(FormatWord(f));
}

// ---- Reading the XML back, independently of the writer. ----

class Xml {
 public:
  // Owns the parsed document and its XPath context. After a failed parse both stay null, so
  // callers check parsed() before querying. The file name only labels libxml2's messages, and
  // XML_PARSE_NONET keeps the parser off the network.
  explicit Xml(const std::string& text) {
    doc_ = xmlReadMemory(text.data(), static_cast<int>(text.size()), "invoice.xml", "UTF-8",
                         XML_PARSE_NONET);
    if (!doc_) return;
    ctx_ = xmlXPathNewContext(doc_);
    // These prefixes belong to the queries in this program. XPath matches on the namespace URI, so
    // the written XML may use other prefixes and still be found, while an element in a wrong
    // namespace will not be.
    const std::pair<const char*, const char*> ns[] = {
        {"rsm", "urn:un:unece:uncefact:data:standard:CrossIndustryInvoice:100"},
        {"ram",
         "urn:un:unece:uncefact:data:standard:ReusableAggregateBusinessInformationEntity:100"},
        {"udt", "urn:un:unece:uncefact:data:standard:UnqualifiedDataType:100"},
        {"qdt", "urn:un:unece:uncefact:data:standard:QualifiedDataType:100"},
        {"ubl", "urn:oasis:names:specification:ubl:schema:xsd:Invoice-2"},
        {"cn", "urn:oasis:names:specification:ubl:schema:xsd:CreditNote-2"},
        {"cac", "urn:oasis:names:specification:ubl:schema:xsd:CommonAggregateComponents-2"},
        {"cbc", "urn:oasis:names:specification:ubl:schema:xsd:CommonBasicComponents-2"}};
    for (const auto& [prefix, uri] : ns) xmlXPathRegisterNs(ctx_, BAD_CAST prefix, BAD_CAST uri);
  }
  // The context refers to the document, so it is released first. Copying is disabled because two
  // owners would free the same pointers twice.
  ~Xml() {
    if (ctx_) xmlXPathFreeContext(ctx_);
    if (doc_) xmlFreeDoc(doc_);
  }
  Xml(const Xml&) = delete;
  Xml& operator=(const Xml&) = delete;

  bool parsed() const { return doc_ != nullptr; }
  xmlNodePtr root() const { return xmlDocGetRootElement(doc_); }

  // Relative paths need a starting node. A path beginning with a slash searches from the document
  // root whatever node is passed, so per-line and per-breakdown paths must not begin with one. The
  // returned pointers belong to the document and are valid only while this object lives.
  std::vector<xmlNodePtr> nodes(const std::string& path, xmlNodePtr from = nullptr) const {
    std::vector<xmlNodePtr> out;
    xmlXPathObjectPtr r = from ? xmlXPathNodeEval(from, BAD_CAST path.c_str(), ctx_)
                               : xmlXPathEvalExpression(BAD_CAST path.c_str(), ctx_);
    // The node set can be null when nothing matched, which gives an empty vector. Freeing the
    // result object releases the set but not the nodes, so they can be handed out.
    if (r && r->nodesetval)
      for (int i = 0; i < r->nodesetval->nodeNr; ++i) out.push_back(r->nodesetval->nodeTab[i]);
    xmlXPathFreeObject(r);
    return out;
  }

  std::vector<std::string> texts(const std::string& path, xmlNodePtr from = nullptr) const {
    std::vector<std::string> out;
    for (xmlNodePtr n : nodes(path, from)) {
      // Works for attributes as well as elements, which is why paths may end in an attribute such
      // as @unitCode. libxml2 allocates the returned string, so it is copied and then released
      // with xmlFree.
      xmlChar* t = xmlNodeGetContent(n);
      out.emplace_back(reinterpret_cast<const char*>(t));
      xmlFree(t);
    }
    return out;
  }

  // The text of the one node at path; "(missing)" or "(several)" otherwise.
  std::string text(const std::string& path, xmlNodePtr from = nullptr) const {
    auto all = texts(path, from);
    if (all.empty()) return "(missing)";
    if (all.size() > 1) return "(several)";
    return all[0];
  }

 private:
  xmlDocPtr doc_ = nullptr;
  xmlXPathContextPtr ctx_ = nullptr;
};

// Where each business term sits in either syntax.
struct Paths {
  // lines and guideline are absolute paths; lineNet through name are relative to one line node.
  std::string guideline, lines, lineNet, quantity, netPrice, gross, discount, name;
  // taxes selects the breakdown nodes, and the rest of this row is relative to one of them.
  std::string taxes, category, rate, taxable, tax, exemptionCode;
  // These are absolute. taxTotalIn stops inside a predicate: the caller appends a currency code
  // and the closing quote and bracket, as in EUR followed by ']. That picks one amount when the
  // tax is given in two currencies.
  std::string lineTotal, taxExclusive, taxTotalIn, grandTotal, paid, due;
  std::string deliverToCountry, buyerName, notes, paymentTerms;
  // Relative to a line node, like the group at the top.
  std::string lineId, unitCode, lineCategory, lineRate;
};

// Both tables are filled by position with plain strings, so an entry out of step with the struct
// compiles and then queries the wrong element. The UBL paths start at the Invoice root and match
// nothing in a credit note, which is why the credit note test has paths of its own.
const Paths& pathsFor(Format f) {
  static const Paths cii{
      "//ram:GuidelineSpecifiedDocumentContextParameter/ram:ID",
      "//ram:IncludedSupplyChainTradeLineItem",
      "ram:SpecifiedLineTradeSettlement/ram:SpecifiedTradeSettlementLineMonetarySummation/"
      "ram:LineTotalAmount",
      "ram:SpecifiedLineTradeDelivery/ram:BilledQuantity",
      "ram:SpecifiedLineTradeAgreement/ram:NetPriceProductTradePrice/ram:ChargeAmount",
      "ram:SpecifiedLineTradeAgreement/ram:GrossPriceProductTradePrice/ram:ChargeAmount",
      "ram:SpecifiedLineTradeAgreement/ram:GrossPriceProductTradePrice/"
      "ram:AppliedTradeAllowanceCharge/ram:ActualAmount",
      "ram:SpecifiedTradeProduct/ram:Name",
      "//ram:ApplicableHeaderTradeSettlement/ram:ApplicableTradeTax",
      "ram:CategoryCode",
      "ram:RateApplicablePercent",
      "ram:BasisAmount",
      "ram:CalculatedAmount",
      "ram:ExemptionReasonCode",
      "//ram:SpecifiedTradeSettlementHeaderMonetarySummation/ram:LineTotalAmount",
      "//ram:SpecifiedTradeSettlementHeaderMonetarySummation/ram:TaxBasisTotalAmount",
      "//ram:SpecifiedTradeSettlementHeaderMonetarySummation/ram:TaxTotalAmount[@currencyID='",
      "//ram:SpecifiedTradeSettlementHeaderMonetarySummation/ram:GrandTotalAmount",
      "//ram:SpecifiedTradeSettlementHeaderMonetarySummation/ram:TotalPrepaidAmount",
      "//ram:SpecifiedTradeSettlementHeaderMonetarySummation/ram:DuePayableAmount",
      "//ram:ApplicableHeaderTradeDelivery/ram:ShipToTradeParty/ram:PostalTradeAddress/"
      "ram:CountryID",
      "//ram:BuyerTradeParty/ram:Name",
      "/rsm:CrossIndustryInvoice/rsm:ExchangedDocument/ram:IncludedNote/ram:Content",
      "//ram:SpecifiedTradePaymentTerms/ram:Description",
      "ram:AssociatedDocumentLineDocument/ram:LineID",
      "ram:SpecifiedLineTradeDelivery/ram:BilledQuantity/@unitCode",
      "ram:SpecifiedLineTradeSettlement/ram:ApplicableTradeTax/ram:CategoryCode",
      "ram:SpecifiedLineTradeSettlement/ram:ApplicableTradeTax/ram:RateApplicablePercent"};
  static const Paths ubl{
      "/ubl:Invoice/cbc:CustomizationID",
      "/ubl:Invoice/cac:InvoiceLine",
      "cbc:LineExtensionAmount",
      "cbc:InvoicedQuantity",
      "cac:Price/cbc:PriceAmount",
      "cac:Price/cac:AllowanceCharge/cbc:BaseAmount",
      "cac:Price/cac:AllowanceCharge/cbc:Amount",
      "cac:Item/cbc:Name",
      "/ubl:Invoice/cac:TaxTotal/cac:TaxSubtotal",
      "cac:TaxCategory/cbc:ID",
      "cac:TaxCategory/cbc:Percent",
      "cbc:TaxableAmount",
      "cbc:TaxAmount",
      "cac:TaxCategory/cbc:TaxExemptionReasonCode",
      "/ubl:Invoice/cac:LegalMonetaryTotal/cbc:LineExtensionAmount",
      "/ubl:Invoice/cac:LegalMonetaryTotal/cbc:TaxExclusiveAmount",
      "/ubl:Invoice/cac:TaxTotal/cbc:TaxAmount[@currencyID='",
      "/ubl:Invoice/cac:LegalMonetaryTotal/cbc:TaxInclusiveAmount",
      "/ubl:Invoice/cac:LegalMonetaryTotal/cbc:PrepaidAmount",
      "/ubl:Invoice/cac:LegalMonetaryTotal/cbc:PayableAmount",
      "/ubl:Invoice/cac:Delivery/cac:DeliveryLocation/cac:Address/cac:Country/"
      "cbc:IdentificationCode",
      "//cac:AccountingCustomerParty/cac:Party/cac:PartyLegalEntity/cbc:RegistrationName",
      "/ubl:Invoice/cbc:Note",
      "/ubl:Invoice/cac:PaymentTerms/cbc:Note",
      "cbc:ID",
      "cbc:InvoicedQuantity/@unitCode",
      "cac:Item/cac:ClassifiedTaxCategory/cbc:ID",
      "cac:Item/cac:ClassifiedTaxCategory/cbc:Percent"};
  return SyntaxOf(f) == Syntax::Cii ? cii : ubl;
}

// Amounts are compared as text with exactly two decimals, so 86.4 has to be written as 86.40.
std::string money(const Decimal& d) {
  return d.StringFixed(2);
}

// Makes lists of notes comparable however they were split. Two notes written separately and the
// same two written as one with a line break between them give the same string, which is needed
// because Peppol takes only one note.
std::string joined(const std::vector<std::string>& parts) {
  std::string out;
  for (const auto& p : parts) out += (out.empty() ? "" : "\n") + p;
  return out;
}

// Runs check on every document of the corpus written in every format.
void forEachWritten(const std::function<void(const Document&, Format, const Xml&)>& check,
                    const std::vector<Case>& cases = corpus()) {
  for (const auto& c : cases)
    for (Format f : kFormats) {
      SCOPED_TRACE(formatTrace(c, f));
      // The corpus is shared and const, so the format is set on a copy. The check receives that
      // copy, with the format it was written in.
      Document d = c.doc;
      d.format = f;
      Xml xml(WriteXml(d));
      // A failed parse leaves this function at once and skips the remaining cases and formats. A
      // fatal assertion inside a check only ends that check, and the loop goes on with the next
      // document.
      ASSERT_TRUE(xml.parsed());
      check(d, f, xml);
    }
}

// Runs check on each written line beside the line it was written from.
void forEachWrittenLine(
    const std::function<void(const Line&, const Paths&, const Xml&, xmlNodePtr)>& check) {
  forEachWritten([&](const Document& d, Format f, const Xml& xml) {
    auto lines = xml.nodes(pathsFor(f).lines);
    // Lines are paired by position, so a differing count has to stop the check before the loop
    // indexes past the shorter list.
    ASSERT_EQ(lines.size(), d.lines.size());
    for (size_t i = 0; i < lines.size(); ++i) {
      SCOPED_TRACE("line " + d.lines[i].id);
      check(d.lines[i], pathsFor(f), xml, lines[i]);
    }
  });
}

// "Not subject to VAT" has no rate at all; every other category has its own.
void expectRate(const Xml& xml, const std::string& path, xmlNodePtr node,
                const std::string& category, const Decimal& rate) {
  // The element has to be absent for O, and a written zero fails. A zero-rated category such as Z
  // must write its 0. Other rates are parsed before comparing, so the number of decimals written
  // is left open.
  if (category == "O") {
    EXPECT_EQ(xml.text(path, node), "(missing)");
  } else {
    EXPECT_EQ(dec(xml.text(path, node)), rate);
  }
}

// Net amounts are compared as two-decimal text with the stored figure, so a net recomputed by the
// writer with other rounding shows up here.
TEST(EinvoiceWriter, WritesEachLineAsTheDocumentStoresIt) {
  forEachWrittenLine([](const Line& l, const Paths& p, const Xml& xml, xmlNodePtr node) {
    EXPECT_EQ(xml.text(p.lineId, node), l.id);
    EXPECT_EQ(xml.text(p.lineNet, node), money(l.netAmount));
    EXPECT_EQ(xml.text(p.unitCode, node), l.unitCode);
    EXPECT_EQ(xml.text(p.lineCategory, node), l.category);
    expectRate(xml, p.lineRate, node, l.category, l.ratePercent);
  });
}

// A negative price has to move its sign to the quantity. One at -35.5 is stored with net -35.50;
// the written price must not be negative and the product must still match, so the quantity reads
// -1 and the price 35.5. Two at -10 less 25 % becomes quantity -2, gross 10, discount 2.5 and net
// price 7.5.
TEST(EinvoiceWriter, LinePricesAreNeverNegativeAndQuantityTimesNetPriceRoundsToTheLineNet) {
  forEachWrittenLine([](const Line& l, const Paths& p, const Xml& xml, xmlNodePtr node) {
    const Decimal quantity = dec(xml.text(p.quantity, node));
    const Decimal net = dec(xml.text(p.netPrice, node));
    EXPECT_GE(net.Sign(), 0);
    // Tolerates rounding only in the final product, so the written net price has to carry enough
    // decimals: 3 * 17.49125 = 52.47375 rounds to the stored 52.47.
    EXPECT_EQ((quantity * net).Round(2), l.netAmount);
    // The writer may change the sign of a quantity but not its size, which rules out folding the
    // quantity into the price.
    EXPECT_EQ(quantity.Abs(), l.quantity.Abs());
    if (l.discountPercent.IsZero()) {
      // Without a discount there must be no gross price at all, and the remaining comparisons do
      // not apply to the line.
      EXPECT_TRUE(xml.nodes(p.gross, node).empty());
      return;
    }
    const Decimal gross = dec(xml.text(p.gross, node));
    EXPECT_EQ(gross, l.unitPrice.Abs());
    // The written discount is an amount per unit, not a percentage or a line total. For the fully
    // discounted gift, gross 49 less discount 49 leaves a net price of 0.
    EXPECT_EQ(gross - dec(xml.text(p.discount, node)), net);
  });
}

TEST(EinvoiceWriter, WritesEachCategoryAndTotalAsTheDocumentStoresIt) {
  forEachWritten([](const Document& d, Format f, const Xml& xml) {
    const Paths& p = pathsFor(f);
    auto taxes = xml.nodes(p.taxes);
    // Pairing by position needs equal counts, and relies on the writer keeping the order in which
    // settle created the breakdowns.
    ASSERT_EQ(taxes.size(), d.taxes.size());
    for (size_t i = 0; i < taxes.size(); ++i) {
      const TaxBreakdown& t = d.taxes[i];
      EXPECT_EQ(xml.text(p.category, taxes[i]), t.category);
      EXPECT_EQ(xml.text(p.taxable, taxes[i]), money(t.taxable));
      EXPECT_EQ(xml.text(p.tax, taxes[i]), money(t.tax));
      expectRate(xml, p.rate, taxes[i], t.category, t.ratePercent);
      // Comparing whole lists checks presence and absence in one step: one code when the breakdown
      // has one, and no element at all otherwise.
      EXPECT_EQ(xml.texts(p.exemptionCode, taxes[i]),
                t.exemptionCode.empty() ? std::vector<std::string>{}
                                        : std::vector<std::string>{t.exemptionCode});
    }

    EXPECT_EQ(xml.text(p.lineTotal), money(d.lineTotal));
    // The total before tax is expected to equal the sum of the lines.
    EXPECT_EQ(xml.text(p.taxExclusive), money(d.lineTotal));
    // Selecting by currency keeps the two tax totals apart. If both were written in the same
    // currency, text would report several nodes and the comparison would fail.
    EXPECT_EQ(xml.text(p.taxTotalIn + d.currency + "']"), money(d.taxTotal));
    EXPECT_EQ(xml.text(p.grandTotal), money(d.grandTotal));
    EXPECT_EQ(xml.text(p.due), money(d.due));
    // A zero prepayment must leave its element out, while an amount due of zero is still written
    // as 0.00, as in the case paid in full.
    EXPECT_EQ(xml.text(p.paid), d.paid.IsZero() ? "(missing)" : money(d.paid));
    if (d.taxTotalInTaxCurrency) {
      EXPECT_EQ(xml.text(p.taxTotalIn + d.taxCurrency + "']"), money(*d.taxTotalInTaxCurrency));
    }
  });
}

TEST(EinvoiceWriter, TextOfAnyScriptAndMarkupCharactersReadsBackUnchanged) {
  forEachWrittenLine([](const Line& l, const Paths& p, const Xml& xml, xmlNodePtr node) {
    EXPECT_EQ(xml.text(p.name, node), l.name);
  });
  forEachWritten([](const Document& d, Format f, const Xml& xml) {
    const Paths& p = pathsFor(f);
    EXPECT_EQ(xml.text(p.buyerName), d.buyer.name);
    // Compared in joined form because the formats may split notes differently; the text and its
    // order still have to match. The same form turns absent payment terms into an empty string.
    EXPECT_EQ(joined(xml.texts(p.notes)), joined(d.notes));
    if (f == Format::Peppol) {
      EXPECT_LE(xml.texts(p.notes).size(), 1u) << "Peppol allows one note";
    }
    EXPECT_EQ(joined(xml.texts(p.paymentTerms)), d.paymentTerms);
  });
}

TEST(EinvoiceWriter, NamesItsFormatAndTheCountryDeliveredToForIntraCommunitySupplies) {
  forEachWritten([](const Document& d, Format f, const Xml& xml) {
    const Paths& p = pathsFor(f);
    EXPECT_EQ(xml.text(p.guideline), GuidelineId(f));
    if (SyntaxOf(f) == Syntax::Ubl) {
      EXPECT_EQ(xml.text("/ubl:Invoice/cbc:ProfileID"),
                "urn:fdc:peppol.eu:2017:poacc:billing:01:1.0");
    }
    // The delivery country is expected exactly when some line has category K. Most other cases
    // have a delivery date, so this also shows that a date alone does not bring a country with it.
    bool intraCommunity = false;
    for (const auto& l : d.lines) intraCommunity |= l.category == "K";
    EXPECT_EQ(xml.texts(p.deliverToCountry), intraCommunity
                                                 ? std::vector<std::string>{d.buyer.address.country}
                                                 : std::vector<std::string>{});
  });
}

TEST(EinvoiceWriter, DropsCharactersXmlCannotCarryAndKeepsTheRest) {
  // Each pair is the stored name and the name expected after reading back. Control characters and
  // the noncharacter U+FFFE disappear, while a byte that is not valid UTF-8 becomes U+FFFD. An XML
  // parser turns a literal CR LF into LF, so getting the carriage return back requires it to be
  // written as a character reference.
  const std::pair<std::string, std::string> cases[] = {
      {"bell\a and null-free \x01\x1f controls", "bell and null-free  controls"},
      {"line\r\nbreak\tand tab", "line\r\nbreak\tand tab"},
      {"<&>\"'", "<&>\"'"},
      {"caf\xe9 and \xef\xbf\xbe noncharacter", "caf\uFFFD and  noncharacter"},
  };
  for (const auto& [written, read] : cases) {
    SCOPED_TRACE(written);
    // The totals do not depend on a line's name, so the settled corpus document can be changed
    // without calling settle again.
    Document d = corpus()[0].doc;
    d.lines[0].name = written;
    for (Format f : kFormats) {
      d.format = f;
      Xml xml(WriteXml(d));
      ASSERT_TRUE(xml.parsed());
      EXPECT_EQ(xml.text(pathsFor(f).name, xml.nodes(pathsFor(f).lines)[0]), read);
    }
  }
}

// Where each single value sits in either syntax; dates read as format 102
// in CII. An empty value must leave its element out.
struct Field {
  std::string term, cii, ubl;
  // Returns the expected text from the document, and an empty string where the element must be
  // absent.
  std::function<std::string(const Document&)> value;
  // Marks values stored as 2027-01-04 that CII writes as 20270104; the test strips the hyphens for
  // that syntax only.
  bool date = false;
};

// The type code is always 380 because the corpus holds invoices only. The payment reference is
// expected only along with a payment code, since UBL keeps it inside the payment means and has no
// place for it without one. A column holds a full path, so an entry needs no context node.
const Field kDocumentFields[] = {
    {"BT-1", "/rsm:CrossIndustryInvoice/rsm:ExchangedDocument/ram:ID", "/ubl:Invoice/cbc:ID",
     [](const Document& d) { return d.number; }},
    {"BT-2", "//rsm:ExchangedDocument/ram:IssueDateTime/udt:DateTimeString",
     "/ubl:Invoice/cbc:IssueDate", [](const Document& d) { return d.issueDate; }, true},
    {"BT-3", "//rsm:ExchangedDocument/ram:TypeCode", "/ubl:Invoice/cbc:InvoiceTypeCode",
     [](const Document&) { return std::string("380"); }},
    {"BT-9", "//ram:SpecifiedTradePaymentTerms/ram:DueDateDateTime/udt:DateTimeString",
     "/ubl:Invoice/cbc:DueDate", [](const Document& d) { return d.dueDate; }, true},
    {"BT-5", "//ram:ApplicableHeaderTradeSettlement/ram:InvoiceCurrencyCode",
     "/ubl:Invoice/cbc:DocumentCurrencyCode", [](const Document& d) { return d.currency; }},
    {"BT-6", "//ram:ApplicableHeaderTradeSettlement/ram:TaxCurrencyCode",
     "/ubl:Invoice/cbc:TaxCurrencyCode", [](const Document& d) { return d.taxCurrency; }},
    {"BT-10", "//ram:ApplicableHeaderTradeAgreement/ram:BuyerReference",
     "/ubl:Invoice/cbc:BuyerReference", [](const Document& d) { return d.buyerReference; }},
    {"BT-13", "//ram:BuyerOrderReferencedDocument/ram:IssuerAssignedID",
     "/ubl:Invoice/cac:OrderReference/cbc:ID", [](const Document& d) { return d.orderReference; }},
    {"BT-72", "//ram:ActualDeliverySupplyChainEvent/ram:OccurrenceDateTime/udt:DateTimeString",
     "/ubl:Invoice/cac:Delivery/cbc:ActualDeliveryDate",
     [](const Document& d) { return d.deliveryDate; }, true},
    {"BT-73",
     "//ram:ApplicableHeaderTradeSettlement/ram:BillingSpecifiedPeriod/ram:StartDateTime/"
     "udt:DateTimeString",
     "/ubl:Invoice/cac:InvoicePeriod/cbc:StartDate",
     [](const Document& d) { return d.periodStart; }, true},
    {"BT-74",
     "//ram:ApplicableHeaderTradeSettlement/ram:BillingSpecifiedPeriod/ram:EndDateTime/"
     "udt:DateTimeString",
     "/ubl:Invoice/cac:InvoicePeriod/cbc:EndDate", [](const Document& d) { return d.periodEnd; },
     true},
    {"BT-81", "//ram:SpecifiedTradeSettlementPaymentMeans/ram:TypeCode",
     "/ubl:Invoice/cac:PaymentMeans/cbc:PaymentMeansCode",
     [](const Document& d) { return d.payment.code; }},
    {"BT-83", "//ram:ApplicableHeaderTradeSettlement/ram:PaymentReference",
     "/ubl:Invoice/cac:PaymentMeans/cbc:PaymentID",
     [](const Document& d) { return d.payment.code.empty() ? "" : d.payment.remittance; }},
    {"BT-84", "//ram:PayeePartyCreditorFinancialAccount/ram:IBANID",
     "/ubl:Invoice/cac:PaymentMeans/cac:PayeeFinancialAccount/cbc:ID",
     [](const Document& d) { return d.payment.iban; }},
    {"BT-85", "//ram:PayeePartyCreditorFinancialAccount/ram:AccountName",
     "/ubl:Invoice/cac:PaymentMeans/cac:PayeeFinancialAccount/cbc:Name",
     [](const Document& d) { return d.payment.accountHolder; }},
    {"BT-86", "//ram:PayeeSpecifiedCreditorFinancialInstitution/ram:BICID",
     "//cac:PayeeFinancialAccount/cac:FinancialInstitutionBranch/cbc:ID",
     [](const Document& d) { return d.payment.bic; }},
};

// The paths are suffixes, not usable alone: allFields puts the seller's or buyer's element in
// front. A suffix starting with a double slash then searches anywhere below that party. A plain
// function pointer is enough because the lambdas capture nothing.
struct PartyField {
  std::string what, cii, ubl;
  std::string (*value)(const Party&);
};

const PartyField kPartyFields[] = {
    {"name", "/ram:Name", "/cac:Party/cac:PartyLegalEntity/cbc:RegistrationName",
     [](const Party& p) { return p.name; }},
    {"VAT id", "/ram:SpecifiedTaxRegistration/ram:ID[@schemeID='VA']",
     "//cac:PartyTaxScheme[cac:TaxScheme/cbc:ID='VAT']/cbc:CompanyID",
     [](const Party& p) { return p.vatId; }},
    {"tax registration", "/ram:SpecifiedTaxRegistration/ram:ID[@schemeID='FC']",
     "//cac:PartyTaxScheme[cac:TaxScheme/cbc:ID='FC']/cbc:CompanyID",
     [](const Party& p) { return p.taxRegistration; }},
    {"electronic address", "/ram:URIUniversalCommunication/ram:URIID", "/cac:Party/cbc:EndpointID",
     [](const Party& p) { return p.endpoint.id; }},
    {"electronic address scheme", "/ram:URIUniversalCommunication/ram:URIID/@schemeID",
     "/cac:Party/cbc:EndpointID/@schemeID", [](const Party& p) { return p.endpoint.scheme; }},
    {"street", "/ram:PostalTradeAddress/ram:LineOne", "//cac:PostalAddress/cbc:StreetName",
     [](const Party& p) { return p.address.street; }},
    {"address line 2", "/ram:PostalTradeAddress/ram:LineTwo",
     "//cac:PostalAddress/cbc:AdditionalStreetName",
     [](const Party& p) { return p.address.line2; }},
    {"city", "/ram:PostalTradeAddress/ram:CityName", "//cac:PostalAddress/cbc:CityName",
     [](const Party& p) { return p.address.city; }},
    {"postcode", "/ram:PostalTradeAddress/ram:PostcodeCode", "//cac:PostalAddress/cbc:PostalZone",
     [](const Party& p) { return p.address.postcode; }},
    {"region", "/ram:PostalTradeAddress/ram:CountrySubDivisionName",
     "//cac:PostalAddress/cbc:CountrySubentity",
     [](const Party& p) { return p.address.subdivision; }},
    {"country", "/ram:PostalTradeAddress/ram:CountryID",
     "//cac:PostalAddress/cac:Country/cbc:IdentificationCode",
     [](const Party& p) { return p.address.country; }},
    {"contact name", "/ram:DefinedTradeContact/ram:PersonName", "//cac:Contact/cbc:Name",
     [](const Party& p) { return p.contact.name; }},
    {"contact phone",
     "/ram:DefinedTradeContact/ram:TelephoneUniversalCommunication/ram:CompleteNumber",
     "//cac:Contact/cbc:Telephone", [](const Party& p) { return p.contact.phone; }},
    {"contact e-mail", "/ram:DefinedTradeContact/ram:EmailURIUniversalCommunication/ram:URIID",
     "//cac:Contact/cbc:ElectronicMail", [](const Party& p) { return p.contact.email; }},
};

// The document's own values, then each party's, where each syntax keeps them.
std::vector<Field> allFields() {
  struct Role {
    std::string name, cii, ubl;
    Party Document::*party;
  };
  // The pointer to member lets one table of party fields serve both parties, since it selects the
  // party from whichever document is being checked.
  const Role roles[] = {
      {"seller", "//ram:SellerTradeParty", "//cac:AccountingSupplierParty", &Document::seller},
      {"buyer", "//ram:BuyerTradeParty", "//cac:AccountingCustomerParty", &Document::buyer}};
  std::vector<Field> all(std::begin(kDocumentFields), std::end(kDocumentFields));
  // Joins role and field, so the seller's city in CII becomes
  // //ram:SellerTradeParty/ram:PostalTradeAddress/ram:CityName. The lambda copies the member
  // pointer and the function pointer, because it outlives the local roles array.
  for (const auto& role : roles)
    for (const auto& f : kPartyFields)
      all.push_back(
          {role.name + " " + f.what, role.cii + f.cii, role.ubl + f.ubl,
           [member = role.party, value = f.value](const Document& d) { return value(d.*member); }});
  return all;
}

TEST(EinvoiceWriter, WritesEachValueWhereItsSyntaxKeepsItAndLeavesEmptyOnesOut) {
  forEachWritten([](const Document& d, Format f, const Xml& xml) {
    // Built on the first document and reused for the rest; nothing in the table depends on the
    // document or format being checked.
    static const std::vector<Field> fields = allFields();
    for (const Field& field : fields) {
      SCOPED_TRACE(field.term);
      std::string want = field.value(d);
      if (field.date && SyntaxOf(f) == Syntax::Cii) std::erase(want, '-');
      const auto& path = SyntaxOf(f) == Syntax::Cii ? field.cii : field.ubl;
      // The path must give exactly one node with the wanted text, or none when the value is empty.
      // An element written empty, written twice or left over therefore fails.
      EXPECT_EQ(xml.texts(path),
                want.empty() ? std::vector<std::string>{} : std::vector<std::string>{want});
    }
  });
}

// BR-O-02: lines outside the scope of VAT go with no VAT ID of either party,
// whatever the document holds; the tax number stays.
TEST(EinvoiceWriter, AnInvoiceWithLinesOutsideTheScopeOfVatNamesNoVatId) {
  const std::string vat[] = {"ram:SpecifiedTaxRegistration/ram:ID[@schemeID='VA']",
                             "cac:PartyTaxScheme[cac:TaxScheme/cbc:ID='VAT']/cbc:CompanyID"};
  const std::string taxNumber[] = {"ram:SpecifiedTaxRegistration/ram:ID[@schemeID='FC']",
                                   "cac:PartyTaxScheme[cac:TaxScheme/cbc:ID='FC']/cbc:CompanyID"};
  // The S round is the control: the same document must then show both VAT ids, which proves that
  // the paths find them. In the O round they must be gone even though base() still supplies them.
  for (const char* category : {"S", "O"}) {
    for (Format f : kFormats) {
      SCOPED_TRACE(std::string(category) + " as " + std::string(FormatWord(f)));
      Document d = base();
      d.format = f;
      bool names = std::string(category) != "O";
      d.lines = {line("Fee", "1", "120", "0", category, names ? "19" : "0")};
      settle(d);
      Xml xml(WriteXml(d));
      ASSERT_TRUE(xml.parsed());
      int syntax = SyntaxOf(f) == Syntax::Cii ? 0 : 1;
      EXPECT_EQ(xml.texts("//" + vat[syntax]).size(), names ? 2u : 0u);
      // Holds in both rounds. Only the seller has a tax registration in the base document, so a
      // single entry is expected.
      EXPECT_EQ(xml.texts("//" + taxNumber[syntax]),
                std::vector<std::string>{d.seller.taxRegistration});
    }
  }
}

// ---- The official schemas and examples. ----

std::filesystem::path shared() {
  // The directory comes from a macro that the build has to define. The tests that use it skip
  // themselves when the part they need is not there.
  return LEDGORA_EINVOICE_SHARED;
}

// A file that cannot be opened gives an empty string and no error; parsing then fails, and
// examplePaths passes over it.
std::string readFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Every element and attribute as a path of namespace-qualified names, so
// files that choose other prefixes still compare.
void collectPaths(xmlNodePtr node, const std::string& parent, std::set<std::string>& out) {
  static const std::map<std::string, std::string> prefixes = {
      {"urn:un:unece:uncefact:data:standard:CrossIndustryInvoice:100", "rsm"},
      {"urn:un:unece:uncefact:data:standard:ReusableAggregateBusinessInformationEntity:100", "ram"},
      {"urn:un:unece:uncefact:data:standard:UnqualifiedDataType:100", "udt"},
      {"urn:un:unece:uncefact:data:standard:QualifiedDataType:100", "qdt"},
      {"urn:oasis:names:specification:ubl:schema:xsd:Invoice-2", "ubl"},
      {"urn:oasis:names:specification:ubl:schema:xsd:CommonAggregateComponents-2", "cac"},
      {"urn:oasis:names:specification:ubl:schema:xsd:CommonBasicComponents-2", "cbc"}};
  for (xmlNodePtr n = node; n; n = n->next) {
    if (n->type != XML_ELEMENT_NODE) continue;
    // An element without a namespace, or in one the map lacks, gets a question mark as prefix. It
    // still yields a path, so an element in a wrong namespace stays visible in the comparison.
    auto known = n->ns ? prefixes.find(reinterpret_cast<const char*>(n->ns->href)) : prefixes.end();
    const std::string path = parent + "/" + (known == prefixes.end() ? "?" : known->second) + ":" +
                             reinterpret_cast<const char*>(n->name);
    out.insert(path);
    // Attributes are recorded by local name below their element, for example a path ending in
    // /@currencyID. Values are ignored throughout; only the structure is compared.
    for (xmlAttrPtr a = n->properties; a; a = a->next)
      out.insert(path + "/@" + reinterpret_cast<const char*>(a->name));
    // Siblings are handled by the loop and children by recursion, which ends when an element has
    // no children and the pointer is null.
    collectPaths(n->children, path, out);
  }
}

// The paths the official examples of a syntax use, invoices only.
std::set<std::string> examplePaths(Syntax syntax) {
  const std::string root = syntax == Syntax::Cii ? "/rsm:CrossIndustryInvoice" : "/ubl:Invoice";
  std::set<std::string> paths;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(shared() / "examples")) {
    if (!entry.is_regular_file()) continue;
    Xml xml(readFile(entry.path()));
    if (!xml.parsed()) continue;
    std::set<std::string> found;
    collectPaths(xml.root(), "", found);
    // The root path decides whether a file counts for this syntax. A file of the other syntax or a
    // credit note has a different root, so its paths are dropped as a whole.
    if (found.count(root)) paths.insert(found.begin(), found.end());
  }
  return paths;
}

TEST(EinvoiceWriter, PutsEveryElementWhereTheOfficialExamplesOfItsSyntaxPutIt) {
  if (!std::filesystem::exists(shared() / "examples"))
    GTEST_SKIP() << "the official e-invoice examples are not at "
                 << (shared() / "examples").string() << "; comparison skipped";
  const std::map<Syntax, std::set<std::string>> known = {{Syntax::Cii, examplePaths(Syntax::Cii)},
                                                         {Syntax::Ubl, examplePaths(Syntax::Ubl)}};
  forEachWritten([&](const Document&, Format f, const Xml& xml) {
    std::set<std::string> written;
    collectPaths(xml.root(), "", written);
    // The comparison runs one way: what the writer puts out must occur in some example, but
    // elements found only in the examples are not required. Order and repetition are not covered
    // here.
    for (const auto& path : written)
      EXPECT_TRUE(known.at(SyntaxOf(f)).count(path)) << path << " is in no official example";
  });
}

TEST(EinvoiceWriter, EveryDocumentOfTheCorpusIsValidAgainstTheSchemaOfEachFormat) {
  const auto xsd = shared() / "xsd";
  if (!std::filesystem::exists(xsd))
    GTEST_SKIP() << "the e-invoice schemas are not at " << xsd.string()
                 << "; schema validation skipped";
  testing::TempDir dir;
  // Grouping files by schema lets formats share a run. Factur-X files are listed under two schemas
  // and both UBL formats under one, so the 60 files of 15 cases need three runs.
  std::map<std::string, std::vector<std::string>> filesBySchema;
  const std::map<Format, std::vector<std::filesystem::path>> schemas = {
      {Format::FacturX,
       {xsd / "cii-d16b/CrossIndustryInvoice_100pD16B.xsd",
        xsd / "facturx-1.07.3/en16931/Factur-X_1.07.3_EN16931.xsd"}},
      {Format::XRechnungCii, {xsd / "cii-d16b/CrossIndustryInvoice_100pD16B.xsd"}},
      {Format::XRechnungUbl, {xsd / "ubl-2.1/maindoc/UBL-Invoice-2.1.xsd"}},
      {Format::Peppol, {xsd / "ubl-2.1/maindoc/UBL-Invoice-2.1.xsd"}},
  };
  int n = 0;
  for (const auto& c : corpus())
    for (Format f : kFormats) {
      Document d = c.doc;
      d.format = f;
      const auto file = dir / (std::to_string(++n) + "-" + std::string(FormatWord(f)) + ".xml");
      // The stream is a temporary that is closed at the end of this statement, so the contents are
      // on disk before the validator reads them.
      std::ofstream(file) << WriteXml(d);
      for (const auto& schema : schemas.at(f)) filesBySchema[schema.string()].push_back(file);
    }
  // One validator run per schema for the whole corpus.
  for (const auto& [schema, files] : filesBySchema) {
    SCOPED_TRACE(schema);
    std::vector<std::string> argv = {"/usr/bin/xmllint", "--noout", "--schema", schema};
    argv.insert(argv.end(), files.begin(), files.end());
    auto r = testing::RunProcess(argv);
    // xmllint returns a non-zero status if even one of the files fails, and its error output names
    // the file and the reason.
    EXPECT_EQ(r.exitStatus, 0) << r.err;
  }
}

// ---- Credit notes ----

// A corpus document as the credit note of the invoice it was: type 381,
// naming that invoice, all of it owed to the buyer.
Document asCreditNote(Document d) {
  d.typeCode = std::string(kCreditNoteType);
  // Must come before the number and date are replaced, because the preceding invoice is identified
  // by the old values. The payment terms below then take the number from here.
  d.preceding = PrecedingInvoice{d.number, d.issueDate};
  d.number = "GS-2027-0007";
  d.issueDate = "2027-02-11";
  d.dueDate.clear();
  d.paymentTerms = "Credited against invoice " + d.preceding->number + ".";
  // Whatever had been paid on the invoice is dropped and the full total becomes due. The case paid
  // in full thus goes from 0 due to 226.10.
  d.paid = Decimal();
  d.due = d.grandTotal;
  // Uses the new number, so it has to follow the renumbering. A document without payment means
  // keeps an empty remittance text.
  if (!d.payment.code.empty()) d.payment.remittance = d.number;
  return d;
}

// Credit notes of the corpus documents whose figures are all positive, as
// a credit note's are.
std::vector<Case> creditNotes() {
  std::vector<Case> out;
  for (const auto& c : corpus()) {
    bool positive = true;
    // Zero counts as positive here, so free lines stay in. Only the case with negative lines is
    // left out: 14 of the 15 remain, and the dated one below brings the list back to 15.
    for (const auto& l : c.doc.lines)
      positive = positive && l.quantity.Sign() >= 0 && l.unitPrice.Sign() >= 0;
    if (positive) out.push_back({c.name, asCreditNote(c.doc)});
  }
  // asCreditNote clears the due date, so this extra copy is the one credit note that carries one.
  // It covers the place where each syntax keeps that date.
  Case due{"refund due by a date", asCreditNote(corpus().front().doc)};
  due.doc.dueDate = "2027-02-25";
  out.push_back(std::move(due));
  return out;
}

TEST(EinvoiceWriter, ACreditNoteIsType381AndNamesTheInvoiceItCorrectsWhereEachSyntaxKeepsIt) {
  struct Expect {
    std::string root, typeCode, precedingNumber, precedingDate, lines, quantity;
  };
  // The path to the preceding number also fixes its position: the reference has to be the very
  // next element after the totals.
  const Expect cii{"CrossIndustryInvoice",
                   "/rsm:CrossIndustryInvoice/rsm:ExchangedDocument/ram:TypeCode",
                   "//ram:SpecifiedTradeSettlementHeaderMonetarySummation/following-sibling::*[1]"
                   "[self::ram:InvoiceReferencedDocument]/ram:IssuerAssignedID",
                   "//ram:ApplicableHeaderTradeSettlement/ram:InvoiceReferencedDocument/"
                   "ram:FormattedIssueDateTime/qdt:DateTimeString[@format='102']",
                   "//ram:IncludedSupplyChainTradeLineItem",
                   "ram:SpecifiedLineTradeDelivery/ram:BilledQuantity"};
  const Expect ubl{"CreditNote",
                   "/cn:CreditNote/cbc:CreditNoteTypeCode",
                   "/cn:CreditNote/cac:BillingReference/cac:InvoiceDocumentReference/cbc:ID",
                   "/cn:CreditNote/cac:BillingReference/cac:InvoiceDocumentReference/cbc:IssueDate",
                   "/cn:CreditNote/cac:CreditNoteLine",
                   "cbc:CreditedQuantity"};
  forEachWritten(
      [&](const Document& d, Format f, const Xml& xml) {
        const Expect& e = SyntaxOf(f) == Syntax::Cii ? cii : ubl;
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(xml.root()->name)), e.root);
        EXPECT_EQ(xml.text(e.typeCode), "381");
        // The corpus documents all take their number from base(), so one literal fits them all.
        // The date below is the base issue date in the notation of each syntax.
        EXPECT_EQ(xml.text(e.precedingNumber), "RE-2027-0042");
        EXPECT_EQ(xml.text(e.precedingDate),
                  SyntaxOf(f) == Syntax::Cii ? "20270104" : "2027-01-04");
        // A UBL credit note keeps its due date with the payment means.
        EXPECT_EQ(
            xml.text("/cn:CreditNote/cac:PaymentMeans/cbc:PaymentDueDate | "
                     "//ram:SpecifiedTradePaymentTerms/ram:DueDateDateTime/udt:DateTimeString"),
            d.dueDate.empty()            ? "(missing)"
            : SyntaxOf(f) == Syntax::Cii ? "20270225"
                                         : "2027-02-25");
        auto lines = xml.nodes(e.lines);
        ASSERT_EQ(lines.size(), d.lines.size());
        // Quantities must come back with their stored sign. The credit note states what is
        // credited through its type, not through negative figures.
        for (size_t i = 0; i < lines.size(); ++i)
          EXPECT_EQ(dec(xml.text(e.quantity, lines[i])), d.lines[i].quantity);
        // These names belong to the UBL invoice, so finding one would mean that invoice parts had
        // slipped into a credit note. For CII the query finds nothing in any case.
        EXPECT_TRUE(xml.nodes("//cac:InvoiceLine | //cbc:InvoiceTypeCode | //cbc:DueDate").empty());
        // UBL amounts are found through their currency attribute. CII amounts are also listed by
        // name, so that those without the attribute are included.
        for (const std::string& amount :
             xml.texts("//*[@currencyID] | //ram:LineTotalAmount | //ram:GrandTotalAmount | "
                       "//ram:DuePayableAmount | //ram:BasisAmount | //ram:CalculatedAmount"))
          EXPECT_GE(dec(amount).Sign(), 0) << amount;
      },
      creditNotes());
}

TEST(EinvoiceWriter, AnInvoiceStaysType380WithoutAPrecedingInvoice) {
  for (Format f : kFormats) {
    SCOPED_TRACE(std::string(FormatWord(f)));
    Document d = corpus().front().doc;
    d.format = f;
    Xml xml(WriteXml(d));
    ASSERT_TRUE(xml.parsed());
    // The union looks in both syntaxes, yet exactly one node may match; a second type code would
    // read as several and fail.
    EXPECT_EQ(
        xml.text(
            "//ram:TypeCode[parent::rsm:ExchangedDocument] | /ubl:Invoice/cbc:InvoiceTypeCode"),
        "380");
    EXPECT_TRUE(
        xml.nodes("//ram:InvoiceReferencedDocument | //cac:BillingReference | /cn:CreditNote")
            .empty());
  }
}

// The rules each file breaks, by file, from the checker's "FILE: RULE: what" lines.
std::map<std::string, std::set<std::string>> brokenRules(const std::string& report) {
  std::map<std::string, std::set<std::string>> out;
  std::istringstream lines(report);
  for (std::string l; std::getline(lines, l);) {
    // A line such as a.xml: BR-1: text is cut at its first two separators and adds BR-1 under
    // a.xml. Without a first separator the second search starts from a wrapped index, which does
    // no harm because the line is skipped. The set keeps a rule once even if it is broken several
    // times.
    auto file = l.find(": ");
    auto rule = l.find(": ", file + 2);
    if (file == std::string::npos || rule == std::string::npos) continue;
    out[l.substr(0, file)].insert(l.substr(file + 2, rule - file - 2));
  }
  return out;
}

// The schemas, then our rule checker reading the files back on its own. The
// corpus is built for the schemas, so some of its invoices break rules on
// purpose: a credit note may break those and no other.
TEST(EinvoiceWriter, CreditNotesPassTheSchemaAndBreakNoRuleTheirInvoiceKeeps) {
  const auto xsd = shared() / "xsd";
  if (!std::filesystem::exists(xsd))
    GTEST_SKIP() << "the e-invoice schemas are not at " << xsd.string()
                 << "; credit note validation skipped";
  // The UBL formats use the CreditNote schema here in place of the Invoice one, while CII has the
  // same root and schema for both kinds of document.
  const std::map<Format, std::vector<std::filesystem::path>> schemas = {
      {Format::FacturX,
       {xsd / "cii-d16b/CrossIndustryInvoice_100pD16B.xsd",
        xsd / "facturx-1.07.3/en16931/Factur-X_1.07.3_EN16931.xsd"}},
      {Format::XRechnungCii, {xsd / "cii-d16b/CrossIndustryInvoice_100pD16B.xsd"}},
      {Format::XRechnungUbl, {xsd / "ubl-2.1/maindoc/UBL-CreditNote-2.1.xsd"}},
      {Format::Peppol, {xsd / "ubl-2.1/maindoc/UBL-CreditNote-2.1.xsd"}},
  };
  testing::TempDir dir;
  const auto credits = creditNotes();
  for (Format f : kFormats) {
    SCOPED_TRACE(std::string(FormatWord(f)));
    std::vector<std::string> creditFiles, invoiceFiles;
    for (size_t i = 0; i < credits.size(); ++i) {
      // Takes the document by value, so the format and the endpoint change stay out of the shared
      // list and out of the other file of the pair.
      auto write = [&](Document d, const std::string& kind) {
        d.format = f;
        // The first stands for a document every format takes as it is, Peppol's
        // electronic address schemes included.
        if (i == 0) d.seller.endpoint = {"9930", "DE123456789"};
        auto file = dir / (kind + std::to_string(i) + "-" + std::string(FormatWord(f)) + ".xml");
        std::ofstream(file) << WriteXml(d);
        return file.string();
      };
      // The counterpart keeps the credit note's number, lines and totals and changes only the
      // type, the preceding reference and the due date. Differences in the rules broken can then
      // be traced to those three.
      Document invoice = credits[i].doc;
      invoice.typeCode = std::string(kInvoiceType);
      invoice.preceding.reset();
      invoice.dueDate = "2027-02-25";
      creditFiles.push_back(write(credits[i].doc, "credit"));
      invoiceFiles.push_back(write(invoice, "invoice"));
    }
    for (const auto& schema : schemas.at(f)) {
      std::vector<std::string> argv = {"/usr/bin/xmllint", "--noout", "--schema", schema.string()};
      argv.insert(argv.end(), creditFiles.begin(), creditFiles.end());
      auto r = testing::RunProcess(argv);
      EXPECT_EQ(r.exitStatus, 0) << r.err;
    }
    std::vector<std::string> argv = {"/usr/bin/python3", LEDGORA_EINVOICE_RULES, "--format",
                                     std::string(FormatWord(f))};
    // Both kinds go through one checker run, and the rules are sorted out afterwards by file name.
    // The names must therefore be passed exactly as they are looked up below.
    argv.insert(argv.end(), creditFiles.begin(), creditFiles.end());
    argv.insert(argv.end(), invoiceFiles.begin(), invoiceFiles.end());
    auto r = testing::RunProcess(argv);
    auto broken = brokenRules(r.out);
    for (size_t i = 0; i < credits.size(); ++i) {
      SCOPED_TRACE(credits[i].name);
      // Looking up a file that the report does not mention creates an empty set, which means no
      // rule was broken. Equal sets are required, so a rule broken by the invoice alone fails as
      // well as one broken by the credit note alone.
      EXPECT_EQ(broken[creditFiles[i]], broken[invoiceFiles[i]]) << r.out << r.err;
    }
    // Equality alone would accept a pair that breaks the same rules. The first credit note, with
    // its adjusted seller endpoint, must therefore break none at all in each format.
    EXPECT_EQ(broken[creditFiles.front()], std::set<std::string>{}) << credits.front().name;
  }
}

}  // namespace
}  // namespace ledgora::einvoice
