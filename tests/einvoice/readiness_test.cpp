/*
 * Compares the problems Check finds in an e-invoice document with the exact place and wording a
 * user should see. Apart from one test that starts with an empty document, the tests take a
 * complete sample, change it and check it again. Helpers redo the VAT breakdown after a line
 * changes category, and attach exemption reasons to that breakdown, so the two steps have an
 * order. Tables of small change functions cover the business, the customer, the invoice and its
 * lines, first for valid variations and then for single faults. Later tests cover the order of
 * problems, rounding differences and credit notes.
 */
#include "einvoice/readiness.h"

#include <algorithm>
#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "support/einvoice_document.h"

namespace ledgora::einvoice {

// Lets gtest show a problem as readable text when a comparison fails. gtest finds it through the
// namespace of Problem, so it has to stand here and not in the unnamed namespace below.
void PrintTo(const Problem& p, std::ostream* os) {
  *os << "{" << p.where << ": " << p.message << "}";
}

namespace {

using testing::Dec;
using testing::Retax;
using testing::ValidEinvoice;

// XRechnung counts twice, once for each of its two syntaxes. Tests that must hold for every format
// loop over this array, so a new format has to be added here to be covered.
constexpr Format kFormats[] = {Format::FacturX, Format::XRechnungCii, Format::XRechnungUbl,
                               Format::Peppol};

// Line `index` (from 0) moved to a category and rate, the break-downs redone.
void setCategory(Document& doc, size_t index, const char* category, const char* rate) {
  doc.lines[index].category = category;
  doc.lines[index].ratePercent = Dec(rate);
  Retax(doc);
}

// Exemption reasons belong to the breakdown entries, not to the lines. Call this after
// setCategory: a category without an entry is passed over silently, and redoing the breakdown
// later could lose the reason. If a category has entries at several rates, each of them gets it.
void setReason(Document& doc, const std::string& category, const char* code, const char* text) {
  for (auto& t : doc.taxes) {
    if (t.category == category) {
      t.exemptionCode = code;
      t.exemptionReason = text;
    }
  }
}

// An intra-community supply as it should be: the customer in another member
// state with a VAT ID, a reason and a delivery date.
void makeIntraCommunity(Document& doc) {
  // Several tests call this first and then take one piece away again, such as the VAT ID or the
  // delivery date, to get the one problem that piece causes.
  doc.buyer.address.country = "AT";
  doc.buyer.vatId = "ATU12345678";
  doc.deliveryDate = "2027-01-02";
  setCategory(doc, 1, "K", "0");
  setReason(doc, "K", "VATEX-EU-IC", "Intra-community supply");
}

// The baseline for the tests below that change the sample. If the sample itself has a problem,
// many of them fail too, so look at this one first.
TEST(EinvoiceReadiness, ACompleteDocumentOfEveryFormatHasNoProblems) {
  for (Format format : kFormats) {
    SCOPED_TRACE(FormatWord(format));
    EXPECT_EQ(Check(ValidEinvoice(format)), std::vector<Problem>{});
  }
}

// Guards against refusing too much: twelve valid variations in four formats, 48 documents, each
// expected to give an empty list.
TEST(EinvoiceReadiness, CompleteDocumentsWithEveryCategoryDoneRightHaveNoProblems) {
  struct Case {
    const char* name;
    std::function<void(Document&)> change;
  };
  const Case cases[] = {
      {"exempt with a code",
       [](Document& d) {
         // A code without a text is enough, and in the next case a text without a code is enough
         // too.
         setCategory(d, 1, "E", "0");
         setReason(d, "E", "VATEX-EU-132", "");
       }},
      {"exempt with a text",
       [](Document& d) {
         setCategory(d, 1, "E", "0");
         setReason(d, "E", "", "Exempt under article 132");
       }},
      {"zero-rated", [](Document& d) { setCategory(d, 1, "Z", "0"); }},
      {"reverse charge",
       [](Document& d) {
         setCategory(d, 1, "AE", "0");
         setReason(d, "AE", "VATEX-EU-AE", "Reverse charge");
       }},
      {"intra-community", makeIntraCommunity},
      {"intra-community over a service period",
       [](Document& d) {
         // The helper sets a delivery date, so it has to run before that date is cleared. The
         // service period then takes its place.
         makeIntraCommunity(d);
         d.deliveryDate = "";
         d.periodStart = "2026-12-01";
         d.periodEnd = "2026-12-31";
       }},
      {"export to a customer without a European VAT ID",
       [](Document& d) {
         // The prefix US is no fault for an export, though CheckVatId would refuse it. The
         // European prefixes are demanded for intra-community supplies, as a case in the customer
         // table shows.
         d.buyer.address.country = "US";
         d.buyer.vatId = "US12-3456789";
         setCategory(d, 1, "G", "0");
         setReason(d, "G", "VATEX-EU-G", "");
       }},
      {"exempt with a listed code of an article's point",
       [](Document& d) {
         setCategory(d, 1, "E", "0");
         setReason(d, "E", "VATEX-EU-132-1I", "");
       }},
      {"customer reached by its GLN",
       [](Document& d) {
         // The last digit of this GLN fits the others, so it passes the check that belongs to
         // scheme 0088.
         d.buyer.endpoint = {"0088", "4000001123452"};
       }},
      {"public customer reached by its Leitweg-ID",
       [](Document& d) {
         d.buyer.endpoint = {"0204", "04011000-12345-03"};
       }},
      {"VAT reported in another currency, with its total",
       [](Document& d) {
         // A VAT currency that differs from the invoice's needs the VAT total in that currency as
         // well. Leaving the total out is one of the faults in the invoice table.
         d.currency = "USD";
         d.taxCurrency = "EUR";
         d.taxTotalInTaxCurrency = Dec("170.02");
       }},
      {"nothing due needs no due date",
       [](Document& d) {
         // With the whole total paid, nothing is due, and both the due date and the payment terms
         // may be empty. Clearing those two on the unpaid sample is reported in the invoice table.
         d.paid = d.grandTotal;
         d.due = Dec("0");
         d.dueDate = d.paymentTerms = "";
       }},
  };
  for (Format format : kFormats) {
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(FormatWord(format)) + ": " + c.name);
      // A fresh sample for each case keeps the changes from adding up.
      Document doc = ValidEinvoice(format);
      c.change(doc);
      EXPECT_EQ(Check(doc), std::vector<Problem>{});
    }
  }
}

TEST(EinvoiceReadiness, FactureXAsksNothingOfWhatOnlyXRechnungAndPeppolNeed) {
  // Everything is removed at once, so a rule of another format that leaked into Factur-X would
  // show up here as at least one problem.
  Document doc = ValidEinvoice(Format::FacturX);
  doc.seller.address.city = doc.seller.address.postcode = "";
  doc.buyer.address.city = doc.buyer.address.postcode = "";
  doc.seller.contact = {};
  doc.seller.endpoint = doc.buyer.endpoint = {};
  doc.buyerReference = "";
  // The whole payment is replaced, not just its IBAN. Blanking the IBAN alone is reported even for
  // Factur-X, because the sample's payment is a credit transfer, which needs one.
  doc.payment = {"1", doc.number, "", "", ""};
  EXPECT_EQ(Check(doc), std::vector<Problem>{});
}

TEST(EinvoiceReadiness, PeppolTakesAnOrderReferenceInPlaceOfABuyerReference) {
  Document doc = ValidEinvoice(Format::Peppol);
  // Clearing the buyer reference alone is a problem for Peppol, as the invoice table shows, so the
  // order reference is what settles it here.
  doc.buyerReference = "";
  doc.orderReference = "PO-4711";
  EXPECT_EQ(Check(doc), std::vector<Problem>{});
}

// A change that must cause one problem and no other. The format matters, since some items are
// required by XRechnung or Peppol alone.
struct OneChange {
  const char* name;
  Format format;
  std::function<void(Document&)> change;
  Problem expected;
};

// Comparing the whole list, not searching it, also catches follow-on problems: an empty country,
// for instance, must not be reported a second time as invalid.
void expectExactly(const OneChange& c) {
  SCOPED_TRACE(c.name);
  Document doc = ValidEinvoice(c.format);
  c.change(doc);
  EXPECT_EQ(Check(doc), std::vector<Problem>{c.expected});
}

// The fix names one of two settings pages: name, address, VAT ID and bank details are under
// Business, contact and electronic address under E-invoicing. A message that says which format
// requires an item comes from a rule of that format.
TEST(EinvoiceReadiness, EachMissingOrWrongItemOfTheBusinessIsNamedWithWhereToFixIt) {
  const Format fx = Format::FacturX, xr = Format::XRechnungCii, pe = Format::Peppol;
  // Where a value is present but wrong, the text in brackets is the message of the identifier
  // check itself, so rewording CheckCountry, CheckIban or the others changes these lines too. The
  // schemes fail at three stages: "88" has the wrong form, "1234" has the right form but is on no
  // list, and "0219" is on the European list but not on Peppol's. A missing VAT ID has two
  // messages, depending on whether a Tax ID is there that might be taken for it.
  const OneChange cases[] = {
      {"name",
       fx,
       [](Document& d) { d.seller.name = ""; },
       {"business", "The business has no name. Add it in Settings → Business."}},
      {"country",
       fx,
       [](Document& d) { d.seller.address.country = ""; },
       {"business", "The business has no country. Add it in Settings → Business."}},
      {"country written out",
       fx,
       [](Document& d) { d.seller.address.country = "Germany"; },
       {"business",
        "The business's country isn't valid (\"Germany\" is not a country code: it is two capital "
        "letters, like DE). Correct it in Settings → Business."}},
      {"city",
       xr,
       [](Document& d) { d.seller.address.city = ""; },
       {"business",
        "The business has no city, which XRechnung requires. Add it in Settings → Business."}},
      {"postcode",
       Format::XRechnungUbl,
       [](Document& d) { d.seller.address.postcode = ""; },
       {"business",
        "The business has no postcode, which XRechnung requires. Add it in Settings → Business."}},
      {"VAT ID with a Tax ID",
       fx,
       [](Document& d) { d.seller.vatId = ""; },
       {"business",
        "The business has a Tax ID but no VAT ID. An e-invoice identifies the business by its VAT "
        "ID, and a Tax ID alone isn't accepted for that. Add the VAT ID in Settings → Business."}},
      {"VAT ID and no Tax ID",
       fx,
       [](Document& d) { d.seller.vatId = d.seller.taxRegistration = ""; },
       {"business", "The business has no VAT ID. Add it in Settings → Business."}},
      {"Greek VAT ID with the country code",
       fx,
       [](Document& d) { d.seller.vatId = "GR123456789"; },
       {"business",
        "The business's VAT ID isn't valid (Greek VAT numbers start with EL, not GR). Correct it "
        "in Settings → Business."}},
      {"IBAN for XRechnung",
       xr,
       [](Document& d) {
         // This payment needs no IBAN in Factur-X, as the test further up shows. XRechnung asks
         // for one regardless, and its message says so.
         d.payment = {"1", d.number, "", "", ""};
       },
       {"business",
        "The business has no IBAN, which XRechnung requires. Add it in Settings → Business."}},
      {"IBAN for a credit transfer",
       fx,
       [](Document& d) { d.payment.iban = ""; },
       {"business", "The business has no IBAN. Add it in Settings → Business."}},
      {"IBAN with a typo",
       fx,
       [](Document& d) { d.payment.iban = "DE89370400440532013001"; },
       {"business",
        "The business's IBAN isn't valid (the IBAN's check digits don't match — check it for a "
        "typo). Correct it in Settings → Business."}},
      {"BIC too short",
       fx,
       [](Document& d) { d.payment.bic = "COBADE"; },
       {"business",
        "The business's BIC isn't valid (a BIC has 8 or 11 characters; this one has 6). Correct "
        "it in Settings → Business."}},
      {"contact name",
       xr,
       [](Document& d) { d.seller.contact.name = ""; },
       {"business",
        "The business has no contact name, which XRechnung requires. Add it in Settings → "
        "E-invoicing."}},
      {"contact phone",
       xr,
       [](Document& d) { d.seller.contact.phone = ""; },
       {"business",
        "The business has no contact phone, which XRechnung requires. Add it in Settings → "
        "E-invoicing."}},
      {"contact email",
       xr,
       [](Document& d) { d.seller.contact.email = ""; },
       {"business",
        "The business has no contact email, which XRechnung requires. Add it in Settings → "
        "E-invoicing."}},
      {"electronic address for XRechnung",
       xr,
       [](Document& d) { d.seller.endpoint = {}; },
       {"business",
        "The business has no electronic address, which XRechnung requires. Add it in Settings → "
        "E-invoicing."}},
      {"electronic address for Peppol",
       pe,
       [](Document& d) { d.seller.endpoint = {}; },
       {"business",
        "The business has no electronic address, which Peppol requires. Add it in Settings → "
        "E-invoicing."}},
      {"e-mail as the Peppol address",
       pe,
       [](Document& d) {
         // EM is a valid scheme in itself, so the refusal comes from a rule for Peppol, with a
         // message of its own instead of the one about unlisted schemes.
         d.seller.endpoint = {"EM", "rechnung@nordlicht.example"};
       },
       {"business",
        "Peppol delivers to a Peppol participant ID, not to an e-mail address. Enter the "
        "business's participant ID and its scheme as the electronic address in Settings → "
        "E-invoicing."}},
      {"electronic address scheme",
       fx,
       [](Document& d) { d.seller.endpoint.scheme = "88"; },
       {"business",
        "The business's electronic address has no valid scheme: use EM for an e-mail address, or "
        "the participant ID's four-digit scheme code, such as 0088 or 9930. Correct it in "
        "Settings → E-invoicing."}},
      {"electronic address scheme of four digits that names no scheme",
       fx,
       [](Document& d) { d.seller.endpoint.scheme = "1234"; },
       {"business",
        "The business's electronic address has the scheme 1234, which isn't on the list of "
        "electronic address schemes an e-invoice accepts. Check the scheme code of the "
        "participant ID, such as 0088 or 9930, in Settings → E-invoicing."}},
      {"electronic address scheme only the European list holds, for Peppol",
       pe,
       [](Document& d) { d.seller.endpoint.scheme = "0219"; },
       {"business",
        "The business's electronic address has the scheme 0219, which isn't on the list of "
        "electronic address schemes Peppol accepts. Check the scheme code of the participant "
        "ID, such as 0088 or 9930, in Settings → E-invoicing."}},
      {"GLN with a typo",
       pe,
       [](Document& d) {
         // With 2 as its last digit this GLN is valid and is used as such above. The scheme is
         // fine here, so the message is about the ID.
         d.seller.endpoint = {"0088", "4000001123453"};
       },
       {"business",
        "The business's electronic address isn't valid (under scheme 0088 it is a GLN: all "
        "digits, the last one checking the others). Correct it in Settings → E-invoicing."}},
  };
  for (const auto& c : cases) expectExactly(c);
}

TEST(EinvoiceReadiness, EachMissingOrWrongItemOfTheCustomerIsNamedWithWhereToFixIt) {
  const Format fx = Format::FacturX, xr = Format::XRechnungUbl, pe = Format::Peppol;
  // The same kinds of fault as for the business, but the fix points to the customer's details
  // throughout.
  const OneChange cases[] = {
      {"name",
       fx,
       [](Document& d) { d.buyer.name = ""; },
       {"customer", "The customer has no name. Add it in the customer's details."}},
      {"country",
       fx,
       [](Document& d) { d.buyer.address.country = ""; },
       {"customer", "The customer has no country. Add it in the customer's details."}},
      {"Greece's VAT prefix as its country",
       fx,
       [](Document& d) {
         // EL is wrong as a country and right as the start of a VAT ID, so the country alone is
         // reported.
         d.buyer.address.country = "EL";
         d.buyer.vatId = "EL123456789";
       },
       {"customer",
        "The customer's country isn't valid (EL is Greece's VAT prefix, not a country code — "
        "Greece's country code is GR). Correct it in the customer's details."}},
      {"city",
       xr,
       [](Document& d) { d.buyer.address.city = ""; },
       {"customer",
        "The customer has no city, which XRechnung requires. Add it in the customer's details."}},
      {"postcode",
       xr,
       [](Document& d) { d.buyer.address.postcode = ""; },
       {"customer",
        "The customer has no postcode, which XRechnung requires. Add it in the customer's "
        "details."}},
      {"electronic address",
       pe,
       [](Document& d) { d.buyer.endpoint = {}; },
       {"customer",
        "The customer has no electronic address, which Peppol requires. Add it in the customer's "
        "details."}},
      {"e-mail as the Peppol address",
       pe,
       [](Document& d) {
         // The customer's address follows the same Peppol rule as the business's; only the owner
         // and the place to fix it differ in the text.
         d.buyer.endpoint = {"EM", "einkauf@stadtwerke.example"};
       },
       {"customer",
        "Peppol delivers to a Peppol participant ID, not to an e-mail address. Enter the "
        "customer's participant ID and its scheme as the electronic address in the customer's "
        "details."}},
      {"VAT ID without a country",
       fx,
       [](Document& d) { d.buyer.vatId = "987654321"; },
       {"customer",
        "The customer's VAT ID doesn't start with a country code, like DE or FR. Correct it in the "
        "customer's details."}},
      {"VAT ID for reverse charge",
       fx,
       [](Document& d) {
         // Reverse charge also needs an exemption reason. It is supplied so that the missing VAT
         // ID is the one fault left.
         d.buyer.vatId = "";
         setCategory(d, 1, "AE", "0");
         setReason(d, "AE", "VATEX-EU-AE", "");
       },
       {"customer",
        "The customer has no VAT ID, which reverse-charged lines need. Add it in the customer's "
        "details."}},
      {"VAT ID for an intra-community supply",
       fx,
       [](Document& d) {
         // The helper sets an Austrian VAT ID, so the ID must be cleared after it, not before.
         makeIntraCommunity(d);
         d.buyer.vatId = "";
       },
       {"customer",
        "The customer has no VAT ID, which intra-community supplies need. Add it in the "
        "customer's details."}},
      {"non-European VAT ID for an intra-community supply",
       fx,
       [](Document& d) {
         // US is a country code, so this ID gets past the general rule that "987654321" breaks
         // above. It fails the narrower one, that an intra-community supply needs a European
         // prefix.
         makeIntraCommunity(d);
         d.buyer.vatId = "US123456789";
       },
       {"customer",
        "The customer's VAT ID isn't valid (US is not a European VAT prefix: use an EU country's, "
        "XI for Northern Ireland, CH, GB or NO). Correct it in the customer's details."}},
  };
  for (const auto& c : cases) expectExactly(c);
}

TEST(EinvoiceReadiness, EachMissingOrWrongItemOfTheInvoiceIsNamedWithWhereToFixIt) {
  const Format fx = Format::FacturX, xr = Format::XRechnungCii, pe = Format::Peppol;
  // Most wording here sends the user to the invoice editor, but a missing buyer reference in
  // XRechnung names a second place, the customer's details, where it can be set once for all their
  // invoices. For Peppol the same empty field gives another text, because an order reference would
  // do as well.
  const OneChange cases[] = {
      {"number",
       fx,
       [](Document& d) { d.number = ""; },
       {"invoice", "The invoice has no number. Give it one in the invoice editor."}},
      {"date",
       fx,
       [](Document& d) { d.issueDate = ""; },
       {"invoice", "The invoice has no date. Set it in the invoice editor."}},
      {"buyer reference",
       xr,
       [](Document& d) { d.buyerReference = ""; },
       {"invoice",
        "XRechnung needs a buyer reference: the customer's Leitweg-ID, or the reference they asked "
        "you to quote. Add it in the invoice editor, or once for all their invoices in the "
        "customer's details."}},
      {"buyer or order reference",
       pe,
       [](Document& d) { d.buyerReference = ""; },
       {"invoice",
        "Peppol needs a buyer reference or an order reference, whichever the customer gave you. "
        "Add one in the invoice editor."}},
      {"due date or terms",
       fx,
       [](Document& d) { d.dueDate = d.paymentTerms = ""; },
       {"invoice",
        "The invoice has neither a due date nor payment terms. Set a due date in the invoice "
        "editor."}},
      {"period backwards",
       fx,
       [](Document& d) {
         // Each date is valid by itself; it is their order that is wrong. The message gives the
         // end first and then the start.
         d.periodStart = "2027-01-31";
         d.periodEnd = "2027-01-01";
       },
       {"invoice",
        "The service period ends (2027-01-01) before it starts (2027-01-31). Correct the dates in "
        "the invoice editor."}},
      {"intra-community without a date",
       fx,
       [](Document& d) {
         // Cleared after the helper, which sets it. The sample has no service period that could
         // stand in for the date, or nothing would be reported.
         makeIntraCommunity(d);
         d.deliveryDate = "";
       },
       {"invoice",
        "Intra-community supplies need a delivery date or a service period. Add one in the "
        "invoice editor."}},
      {"VAT currency without a rate",
       fx,
       [](Document& d) {
         // The VAT total in EUR is left unset, and Check takes its absence to mean that there was
         // no exchange rate to work it out with.
         d.currency = "USD";
         d.taxCurrency = "EUR";
       },
       {"invoice",
        "The invoice is in USD but its VAT is reported in EUR, and there is no exchange rate to "
        "convert the VAT with. Enter the exchange rate on the invoice in the invoice editor."}},
      {"currency of three letters that isn't one",
       fx,
       [](Document& d) { d.currency = "EUX"; },
       {"invoice",
        "The invoice's currency isn't valid (\"EUX\" is not an ISO 4217 currency code, like EUR "
        "or USD). Choose another in the invoice editor."}},
      {"VAT currency of three letters that isn't one",
       fx,
       [](Document& d) {
         // The total in the VAT currency is filled in so that the problem about a missing exchange
         // rate doesn't join this one.
         d.currency = "USD";
         d.taxCurrency = "EUX";
         d.taxTotalInTaxCurrency = d.taxTotal;
       },
       {"invoice",
        "The VAT currency isn't valid (\"EUX\" is not an ISO 4217 currency code, like EUR or "
        "USD). Correct it in the invoice editor."}},
      {"VAT currency the invoice's own",
       fx,
       [](Document& d) {
         // The sample is in EUR already. Naming the same currency again for the VAT is refused
         // even with a matching total.
         d.taxCurrency = "EUR";
         d.taxTotalInTaxCurrency = d.taxTotal;
       },
       {"invoice",
        "The VAT currency is the invoice's own currency, EUR. Leave the VAT currency empty in the "
        "invoice editor."}},
      {"no lines",
       fx,
       [](Document& d) {
         // The breakdown is redone after the lines are gone, so no entries are left over for lines
         // that no longer exist.
         d.lines.clear();
         Retax(d);
       },
       {"invoice", "The invoice has no lines. Add at least one in the invoice editor."}},
      {"exempt without a reason",
       fx,
       [](Document& d) { setCategory(d, 1, "E", "0"); },
       {"invoice",
        "The lines exempt from VAT (E) need a reason why no VAT is charged. Choose an exemption "
        "reason or write one for them in the invoice editor."}},
      {"export without a reason",
       fx,
       [](Document& d) { setCategory(d, 1, "G", "0"); },
       {"invoice",
        "The export lines (G) need a reason why no VAT is charged. Choose an exemption reason or "
        "write one for them in the invoice editor."}},
      {"zero-rated with a reason",
       fx,
       [](Document& d) {
         // Both Z and E have 0%, but they follow opposite rules: E must have a reason and Z must
         // not. A text without a code is enough to break the rule for Z.
         setCategory(d, 1, "Z", "0");
         setReason(d, "Z", "", "Zero-rated books");
       },
       {"invoice",
        "The zero-rated lines (Z) can't have an exemption reason. Remove it in the invoice "
        "editor."}},
      {"standard-rated with a reason",
       fx,
       [](Document& d) { setReason(d, "S", "VATEX-EU-O", ""); },
       {"invoice",
        "The standard-rated lines (S) can't have an exemption reason. Remove it in the invoice "
        "editor."}},
      {"Canary Islands tax with a reason",
       fx,
       [](Document& d) {
         // The rate is 7% and not 0%, so the line has nothing wrong with its rate and just the
         // reason is reported.
         setCategory(d, 1, "L", "7");
         setReason(d, "L", "", "Exento");
       },
       {"invoice",
        "The IGIC lines (L) can't have an exemption reason. Remove it in the invoice editor."}},
      {"exemption code misspelt",
       fx,
       [](Document& d) {
         // The space makes the form wrong, so the message carries the explanation given by
         // CheckVatex.
         setCategory(d, 1, "E", "0");
         setReason(d, "E", "VATEX 132", "");
       },
       {"invoice",
        "The exemption reason code of the lines exempt from VAT (E) isn't valid (\"VATEX 132\" is "
        "not an exemption reason code: it reads like VATEX-EU-IC or VATEX-EU-79-C). Correct it in "
        "the invoice editor."}},
      {"exemption code of the right form that isn't listed",
       fx,
       [](Document& d) {
         // Here the form is right and the lookup fails instead. That has its own message, which
         // also offers the way out of writing the reason as text.
         setCategory(d, 1, "E", "0");
         setReason(d, "E", "VATEX-EU-132-1Z", "");
       },
       {"invoice",
        "The exemption reason code VATEX-EU-132-1Z of the lines exempt from VAT (E) isn't on the "
        "official list of codes. Choose a listed code, or leave the code empty and write the "
        "reason as text, in the invoice editor."}},
  };
  for (const auto& c : cases) expectExactly(c);
}

TEST(EinvoiceReadiness, EachWrongLineIsNamedByItsNumber) {
  const Format fx = Format::FacturX;
  // Category and rate are checked against each other in both directions: S must have a rate above
  // 0%, while Z and AE must have 0%. A missing category has two texts, one for a line at 0% and
  // one for a line with a rate. For both category and unit, an empty value and an invalid one are
  // told apart.
  const OneChange cases[] = {
      {"description",
       fx,
       [](Document& d) { d.lines[1].name = ""; },
       {"line", "Line 2 has no description. Add one in the invoice editor."}},
      {"0% without a category",
       fx,
       [](Document& d) { setCategory(d, 1, "", "0"); },
       {"line",
        "Line 2 has 0% VAT but no VAT category. Choose one for the line in the invoice editor."}},
      {"a rate without a category",
       fx,
       [](Document& d) { d.lines[0].category = ""; },
       {"line", "Line 1 has no VAT category. Choose one for the line in the invoice editor."}},
      {"unknown category",
       fx,
       [](Document& d) { d.lines[0].category = "X"; },
       {"line",
        "Line 1's VAT category isn't valid (\"X\" is not a VAT category: use S, Z, E, AE, K, G, "
        "O, L or M). Choose another for the line in the invoice editor."}},
      {"standard rate at 0%",
       fx,
       [](Document& d) { setCategory(d, 1, "S", "0"); },
       {"line",
        "Line 2 is standard-rated (S) but has 0% VAT. Enter the line's VAT rate, or choose the "
        "category that says why it has none, in the invoice editor."}},
      {"zero-rated at 7%",
       fx,
       [](Document& d) { setCategory(d, 1, "Z", "7"); },
       {"line",
        "Line 2 is zero-rated (Z) but has 7% VAT. Set its rate to 0%, or choose another category "
        "for the line in the invoice editor."}},
      {"reverse charge at 19%",
       fx,
       [](Document& d) {
         // The reason is supplied because AE needs one; without it a second problem would appear
         // beside the one about the rate.
         setCategory(d, 1, "AE", "19");
         setReason(d, "AE", "VATEX-EU-AE", "");
       },
       {"line",
        "Line 2 is reverse-charged (AE) but has 19% VAT. Set its rate to 0%, or choose another "
        "category for the line in the invoice editor."}},
      {"no unit",
       fx,
       [](Document& d) { d.lines[0].unitCode = ""; },
       {"line", "Line 1 has no unit. Choose one for the line in the invoice editor."}},
      {"unit in words",
       fx,
       [](Document& d) { d.lines[0].unitCode = "hour"; },
       {"line",
        "Line 1's unit isn't valid (\"hour\" is not a unit code: it is 2 or 3 capital letters or "
        "digits, like C62 or HUR). Choose another for the line in the invoice editor."}},
  };
  for (const auto& c : cases) expectExactly(c);
}

// Such an invoice may name no VAT ID and then needs the business's company
// registration number; XRechnung also wants a rate every such line lacks.
TEST(EinvoiceReadiness, OutOfScopeLinesAreRefusedInEveryFormatAndListedTogether) {
  // The {} takes "it" or "them", depending on how many lines are affected.
  const std::string elsewhere =
      ". An e-invoice with such lines may not show a VAT ID, and must then identify the "
      "business by its company registration number, which Ledgora doesn't keep. Choose another "
      "category for {} in the invoice editor.";
  const std::string xrechnung =
      ", which XRechnung doesn't accept: it needs a VAT rate for every category, and such lines "
      "have none. Choose another category for {} in the invoice editor, or send the invoice in "
      "another format.";
  struct Case {
    const char* name;
    std::vector<size_t> outOfScope;  // lines from 0, of four
    std::string which;
    const char* it;
  };
  const Case cases[] = {
      {"one beside standard-rated lines", {1}, "Line 2 is", "it"},
      {"three beside one standard-rated line", {0, 2, 3}, "Lines 1, 3 and 4 are", "them"},
      {"all of them", {0, 1, 2, 3}, "Lines 1, 2, 3 and 4 are", "them"},
  };
  for (Format format : kFormats) {
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(FormatWord(format)) + ": " + c.name);
      Document doc = ValidEinvoice(format);
      // Two copies of the first line bring the sample from two lines to four, enough to test both
      // the comma and the "and" in the list of numbers.
      doc.lines.push_back(doc.lines[0]);
      doc.lines.push_back(doc.lines[0]);
      // The copies carry the id of the line they came from, so the ids are given out again as 1 to
      // 4.
      for (size_t i = 0; i < doc.lines.size(); ++i) doc.lines[i].id = std::to_string(i + 1);
      for (size_t i : c.outOfScope)
        doc.lines[i].category = "O", doc.lines[i].ratePercent = Dec("0");
      // The reason is set after the breakdown is redone, when an entry for O exists. Without a
      // reason there would be a second problem.
      Retax(doc);
      setReason(doc, "O", "VATEX-EU-O", "");
      bool xr = format == Format::XRechnungCii || format == Format::XRechnungUbl;
      // The template is picked while the test runs, and fmt checks format strings at compile time
      // unless they are wrapped in runtime().
      std::string tail = fmt::format(fmt::runtime(xr ? xrechnung : elsewhere), c.it);
      // One problem covers the lines together, even when all four are out of scope.
      const std::vector<Problem> expected = {
          {"line", c.which + " outside the scope of VAT (O)" + tail}};
      EXPECT_EQ(Check(doc), expected);
    }
  }
}

TEST(EinvoiceReadiness, ADocumentWithNothingFilledListsEverythingAtOnceInOrder) {
  // A default document leaves every field empty except the format. XRechnung is used because it
  // requires the most of the business and customer: city, postcode, IBAN and contact.
  Document doc;
  doc.format = Format::XRechnungUbl;
  // An empty field gives its "has no" problem and not a second one calling it invalid. Within the
  // invoice the order is number, date, currency, buyer reference, lines. With no lines there are
  // no line problems either.
  const std::vector<Problem> expected = {
      {"business", "The business has no name. Add it in Settings → Business."},
      {"business", "The business has no country. Add it in Settings → Business."},
      {"business",
       "The business has no city, which XRechnung requires. Add it in Settings → Business."},
      {"business",
       "The business has no postcode, which XRechnung requires. Add it in Settings → Business."},
      {"business", "The business has no VAT ID. Add it in Settings → Business."},
      {"business",
       "The business has no IBAN, which XRechnung requires. Add it in Settings → Business."},
      {"business",
       "The business has no contact name, which XRechnung requires. Add it in Settings → "
       "E-invoicing."},
      {"business",
       "The business has no contact phone, which XRechnung requires. Add it in Settings → "
       "E-invoicing."},
      {"business",
       "The business has no contact email, which XRechnung requires. Add it in Settings → "
       "E-invoicing."},
      {"business",
       "The business has no electronic address, which XRechnung requires. Add it in Settings → "
       "E-invoicing."},
      {"customer", "The customer has no name. Add it in the customer's details."},
      {"customer", "The customer has no country. Add it in the customer's details."},
      {"customer",
       "The customer has no city, which XRechnung requires. Add it in the customer's details."},
      {"customer",
       "The customer has no postcode, which XRechnung requires. Add it in the customer's "
       "details."},
      {"customer",
       "The customer has no electronic address, which XRechnung requires. Add it in the "
       "customer's details."},
      {"invoice", "The invoice has no number. Give it one in the invoice editor."},
      {"invoice", "The invoice has no date. Set it in the invoice editor."},
      {"invoice", "The invoice has no currency. Choose one in the invoice editor."},
      {"invoice",
       "XRechnung needs a buyer reference: the customer's Leitweg-ID, or the reference they asked "
       "you to quote. Add it in the invoice editor, or once for all their invoices in the "
       "customer's details."},
      {"invoice", "The invoice has no lines. Add at least one in the invoice editor."},
  };
  EXPECT_EQ(Check(doc), expected);
}

TEST(EinvoiceReadiness, ProblemsOfSeveralPlacesComeInTheOrderBusinessCustomerInvoiceLines) {
  Document doc = ValidEinvoice(Format::Peppol);
  // The faults are made in the reverse of the expected order, line first and business last, so the
  // order in the result comes from Check and not from these edits.
  doc.lines[1].unitCode = "";
  // Both references have to go, since Peppol accepts either one. Together they give a single
  // problem.
  doc.orderReference = doc.buyerReference = "";
  doc.buyer.name = "";
  doc.seller.name = "";
  std::vector<std::string> where;
  for (const auto& p : Check(doc)) where.push_back(p.where);
  EXPECT_EQ(where, (std::vector<std::string>{"business", "customer", "invoice", "line"}));
}

// Each line's VAT is rounded on its own, so a category's VAT can drift from
// its rate applied to the category's total; less than 1.00 is accepted.
TEST(EinvoiceReadiness, ACategoryTaxOneOrMoreAwayFromItsRateIsRefused) {
  struct Case {
    const char* tax;
    bool refused;
  };
  // 19% of 1000.00 is 190.00. A tax of 190.99 is 0.99 away and passes, while 191.00 is exactly
  // 1.00 away and is refused, so the limit itself is already too far. 189.01 and 189.00 show the
  // same below the expected amount.
  const Case cases[] = {
      {"190.00", false}, {"190.60", false}, {"189.40", false}, {"190.99", false}, {"189.01", false},
      {"191.00", true},  {"189.00", true},  {"191.20", true},  {"188.80", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.tax);
    Document doc = ValidEinvoice(Format::XRechnungCii);
    // Just the breakdown is replaced; the sample's lines and totals stay as they were. The check
    // therefore works from the entry's own rate, net total and tax.
    doc.taxes = {{"S", Dec("19"), Dec("1000.00"), Dec(c.tax), "", ""}};
    std::vector<Problem> problems = Check(doc);
    if (!c.refused) {
      EXPECT_EQ(problems, std::vector<Problem>{});
    } else {
      // Has to be an ASSERT, because problems[0] is read next and would be out of range in an
      // empty list.
      ASSERT_EQ(problems.size(), 1u);
      EXPECT_EQ(problems[0].where, "invoice");
      // The start of the sentence is enough here; the next test compares the full text.
      EXPECT_TRUE(problems[0].message.starts_with("The VAT on the lines at 19% comes to"))
          << problems[0].message;
    }
  }
}

TEST(EinvoiceReadiness, ARefusedCategoryTaxSaysWhichRateHowFarAndWhatToDo) {
  Document doc = ValidEinvoice(Format::FacturX);
  // 190.00 − 188.80 = 1.20, so the entry at 19% is refused. The one at 7% is exact, 7.00 on
  // 100.00, and must not be mentioned: entries are judged by rate, even within one category.
  doc.taxes = {{"S", Dec("19"), Dec("1000.00"), Dec("188.80"), "", ""},
               {"S", Dec("7"), Dec("100.00"), Dec("7.00"), "", ""}};
  const std::vector<Problem> expected = {
      {"invoice",
       "The VAT on the lines at 19% comes to 188.80 EUR: 1.20 EUR less than 19% of their net "
       "total of 1000.00 EUR, which is 190.00 EUR. An e-invoice allows a difference of less "
       "than 1.00 EUR. Each line's VAT is rounded on its own, and over this many lines the "
       "roundings add up. To stay within the limit, split these lines over two or more "
       "invoices, or combine them into fewer lines."}};
  EXPECT_EQ(Check(doc), expected);
}

TEST(EinvoiceReadiness, ACreditNoteMustNameTheInvoiceItCorrectsInEveryFormat) {
  const std::vector<Problem> missing = {
      {"invoice",
       "The credit note doesn't name the invoice it corrects, and an e-invoice credit note must "
       "carry that invoice's number. Make the credit note from the invoice it corrects."}};
  struct Case {
    const char* name;
    std::string typeCode;
    // Leaving the reference out and giving one with an empty number count as the same fault. An
    // empty date is accepted.
    std::optional<PrecedingInvoice> preceding;
    bool refused;
  } cases[] = {
      {"credit note naming its invoice", "381", PrecedingInvoice{"RE-0815", "2026-12-04"}, false},
      {"credit note naming its invoice without its date", "381", PrecedingInvoice{"RE-0815", ""},
       false},
      {"credit note naming no invoice", "381", std::nullopt, true},
      {"credit note whose invoice has no number", "381", PrecedingInvoice{"", "2026-12-04"}, true},
      {"invoice naming none", "380", std::nullopt, false},
  };
  // No format is named in the expected text, so the same list serves all four. The last case shows
  // that type 380 may go without a reference.
  for (const Case& c : cases)
    for (Format format : kFormats) {
      SCOPED_TRACE(fmt::format("{} as {}", c.name, FormatWord(format)));
      Document doc = ValidEinvoice(format);
      doc.typeCode = c.typeCode;
      doc.preceding = c.preceding;
      EXPECT_EQ(Check(doc), c.refused ? missing : std::vector<Problem>{});
    }
}

// What a credit note holds of its own is fixed in the credit note editor;
// its references and VAT currency are the invoice's, fixed there.
TEST(EinvoiceReadiness, ACreditNoteSendsItsOwnFixesToTheCreditNoteEditor) {
  struct Case {
    const char* name;
    Format format;
    std::function<void(Document&)> change;
    Problem expected;
  };
  // The texts say "credit note" where an invoice's say "invoice" and name the credit note editor.
  // The last case is the exception: the buyer reference comes from the invoice, so its fix still
  // points to the invoice editor.
  const Case cases[] = {
      {"number",
       Format::FacturX,
       [](Document& d) { d.number = ""; },
       {"invoice", "The credit note has no number. Give it one in the credit note editor."}},
      {"date",
       Format::FacturX,
       [](Document& d) { d.issueDate = ""; },
       {"invoice", "The credit note has no date. Set it in the credit note editor."}},
      {"no lines",
       Format::FacturX,
       [](Document& d) {
         d.lines.clear();
         d.taxes.clear();
       },
       {"invoice", "The credit note has no lines. Add at least one in the credit note editor."}},
      {"line description",
       Format::FacturX,
       [](Document& d) { d.lines[0].name = ""; },
       {"line", "Line 1 has no description. Add one in the credit note editor."}},
      {"line unit",
       Format::FacturX,
       [](Document& d) { d.lines[0].unitCode = ""; },
       {"line", "Line 1 has no unit. Choose one for the line in the credit note editor."}},
      {"exemption reason",
       Format::FacturX,
       [](Document& d) {
         // Two empty strings leave the entry without a reason, which is the fault wanted here.
         setCategory(d, 1, "E", "0");
         setReason(d, "E", "", "");
       },
       {"invoice",
        "The lines exempt from VAT (E) need a reason why no VAT is charged. Choose an exemption "
        "reason or write one for them in the credit note editor."}},
      {"out of scope in XRechnung",
       Format::XRechnungCii,
       [](Document& d) {
         // The reason for O is supplied, so what is left to complain about is the category itself.
         // Both the editor and the document to send in another format must be named as a credit
         // note's.
         setCategory(d, 1, "O", "0");
         setReason(d, "O", "VATEX-EU-O", "Not subject");
       },
       {"line",
        "Line 2 is outside the scope of VAT (O), which XRechnung doesn't accept: it needs a VAT "
        "rate for every category, and such lines have none. Choose another category for it in "
        "the credit note editor, or send the credit note in another format."}},
      {"buyer reference, the invoice's",
       Format::XRechnungCii,
       [](Document& d) { d.buyerReference = ""; },
       {"invoice",
        "XRechnung needs a buyer reference: the customer's Leitweg-ID, or the reference they asked "
        "you to quote. Add it in the invoice editor, or once for all their invoices in the "
        "customer's details."}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Document doc = ValidEinvoice(c.format);
    doc.typeCode = std::string(kCreditNoteType);
    // Without a preceding invoice each case would also get the problem that the credit note names
    // none.
    doc.preceding = PrecedingInvoice{"RE-0815", "2026-12-04"};
    c.change(doc);
    auto problems = Check(doc);
    // Looks for the expected problem among those found and allows others beside it, unlike
    // expectExactly. On failure the whole list is printed.
    EXPECT_NE(std::find(problems.begin(), problems.end(), c.expected), problems.end())
        << ::testing::PrintToString(problems);
  }
}

}  // namespace
}  // namespace ledgora::einvoice
