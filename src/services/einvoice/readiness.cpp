/*
 * Reads a finished Document and lists, in sentences for the user, what would keep it from being a
 * valid e-invoice in its chosen format. Check runs the business, customer, invoice and line checks
 * in that order, and each adds to one shared Problems list instead of stopping at the first fault.
 * Form tests come from the identifier and participant ID functions, whose error text is set in
 * parentheses inside the sentence built here. The document is never changed, and the wording
 * depends on whether it is an invoice or a credit note.
 */
#include "einvoice/readiness.h"

#include <algorithm>
#include <set>
#include <string_view>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "base/text.h"
#include "einvoice/identifiers.h"
#include "einvoice/participant_ids.h"

namespace ledgora::einvoice {
namespace {

using decimal::Decimal;

// How a category reads in a sentence about one line and about several.
struct CategoryWords {
  std::string_view code;
  std::string_view line;
  // A plural that must read well after "The" and before "need" or "can't have".
  std::string_view lines;
};

constexpr CategoryWords kCategoryWords[] = {
    {"S", "is standard-rated", "standard-rated lines"},
    {"Z", "is zero-rated", "zero-rated lines"},
    {"E", "is exempt from VAT", "lines exempt from VAT"},
    {"AE", "is reverse-charged", "reverse-charged lines"},
    {"K", "is an intra-community supply", "intra-community supplies"},
    {"G", "is an export", "export lines"},
    {"O", "is outside the scope of VAT", "lines outside the scope of VAT"},
    {"L", "is under the Canary Islands' IGIC", "IGIC lines"},
    {"M", "is under Ceuta and Melilla's IPSI", "IPSI lines"},
};

CategoryWords wordsFor(std::string_view code) {
  for (const auto& w : kCategoryWords)
    if (w.code == code) return w;
  // An unknown code still yields a readable sentence. The returned code is a view of the caller's
  // text, so it is good only while that text lives.
  return {code, "has this category", "lines of this category"};
}

// Categories whose lines carry no VAT at all.
bool carriesNoVat(std::string_view code) {
  // S, L and M are left out, so checkLine lets them carry a rate. Z is here and in
  // takesNoExemptionReason as well: it charges nothing, yet exempts nothing either.
  return code == "Z" || code == "E" || code == "AE" || code == "K" || code == "G" || code == "O";
}

// Categories that charge VAT or rate it at zero: nothing is exempted.
bool takesNoExemptionReason(std::string_view code) {
  return code == "S" || code == "Z" || code == "L" || code == "M";
}

bool isXRechnung(Format f) {
  return f == Format::XRechnungCii || f == Format::XRechnungUbl;
}
// Factur-X is the one format left out, so its parties may go without an electronic address.
bool needsEndpoints(Format f) {
  return isXRechnung(f) || f == Format::Peppol;
}
// The name of the rules that ask for what EN 16931 alone leaves optional.
std::string_view rulesName(Format f) {
  // Only meaningful for formats that needsEndpoints accepts: Factur-X would be called XRechnung
  // here, which is why checkEndpoint asks that question first.
  return f == Format::Peppol ? "Peppol" : "XRechnung";
}

std::string percent(const Decimal& rate) {
  return rate.String() + "%";
}

// Where a party's problems go and the words that send the user there.
struct PartyWords {
  std::string_view where;
  std::string_view subject;     // "The business"
  std::string_view possessive;  // "The business's"
  std::string_view owner;       // "the business's"
  std::string_view details;     // where its address and VAT ID are edited
  std::string_view einvoicing;  // where its electronic address is edited
};

constexpr PartyWords kBusiness{"business",       "The business",        "The business's",
                               "the business's", "Settings → Business", "Settings → E-invoicing"};
constexpr PartyWords kCustomer{
    "customer",       "The customer",           "The customer's",
    "the customer's", "the customer's details", "the customer's details"};

// Collects problems in the order they are found, without merging repeats. The kind of document is
// fixed at construction, so every check words its sentences alike. Take moves the list out, so it
// belongs at the very end.
class Problems {
 public:
  explicit Problems(const Document& doc) : credit_(IsCreditNote(doc)) {}
  void Add(std::string_view where, std::string message) {
    list_.push_back({std::string(where), std::move(message)});
  }
  std::vector<Problem> Take() { return std::move(list_); }

  // What the document is called, and where its own number, date, lines and
  // exemptions are edited; the rest of a credit note comes from its invoice.
  std::string_view Noun() const { return credit_ ? "credit note" : "invoice"; }
  std::string_view Editor() const {
    return credit_ ? "the credit note editor" : "the invoice editor";
  }

 private:
  bool credit_;
  std::vector<Problem> list_;
};

// With "city" and "XRechnung" for the customer this gives "The customer has no city, which
// XRechnung requires. Add it in the customer's details." Without requiredBy the middle clause
// drops out.
void missing(Problems& out, const PartyWords& p, std::string_view what, std::string_view place,
             std::string_view requiredBy = {}) {
  std::string because = requiredBy.empty() ? "" : fmt::format(", which {} requires", requiredBy);
  out.Add(p.where, fmt::format("{} has no {}{}. Add it in {}.", p.subject, what, because, place));
}

// The checker's message lands inside parentheses in mid-sentence, so it should be a phrase without
// a closing full stop.
void malformed(Problems& out, const PartyWords& p, std::string_view what, std::string_view place,
               const Error& why) {
  out.Add(p.where, fmt::format("{} {} isn't valid ({}). Correct it in {}.", p.possessive, what,
                               why.message, place));
}

void checkAddress(Problems& out, const Party& party, const PartyWords& p, Format format) {
  if (party.name.empty()) missing(out, p, "name", p.details);
  const PostalAddress& a = party.address;
  if (a.country.empty()) {
    missing(out, p, "country", p.details);
  } else if (auto ok = CheckCountry(a.country); !ok) {
    // Runs only for a country that is filled in, so an empty one is reported once, as missing, and
    // not a second time as malformed.
    malformed(out, p, "country", p.details, ok.error());
  }
  if (isXRechnung(format)) {
    if (a.city.empty()) missing(out, p, "city", p.details, "XRechnung");
    if (a.postcode.empty()) missing(out, p, "postcode", p.details, "XRechnung");
  }
}

// Reports at most one problem for each party's address, going from coarse to fine: present, fit
// for Peppol, scheme well formed, scheme listed, then the ID itself. Each later test relies on the
// earlier ones having passed.
void checkEndpoint(Problems& out, const Party& party, const PartyWords& p, Format format) {
  const ElectronicAddress& e = party.endpoint;
  if (e.id.empty()) {
    // An empty ID ends the check for every format; only those that need the address also report
    // it. A scheme without an ID is therefore never looked at.
    if (needsEndpoints(format))
      missing(out, p, "electronic address", p.einvoicing, rulesName(format));
    return;
  }
  // Has to come before the scheme tests: CheckEndpointScheme accepts EM, and the user would then
  // get a remark about scheme lists instead of being told to enter a participant ID.
  if (format == Format::Peppol && e.scheme == "EM") {
    out.Add(p.where,
            fmt::format("Peppol delivers to a Peppol participant ID, not to an e-mail address. "
                        "Enter {} participant ID and its scheme as the electronic address in {}.",
                        p.owner, p.einvoicing));
    return;
  }
  if (!CheckEndpointScheme(e.scheme)) {
    out.Add(p.where, fmt::format("{} electronic address has no valid scheme: use EM for an e-mail "
                                 "address, or the participant ID's four-digit scheme code, such as "
                                 "0088 or 9930. Correct it in {}.",
                                 p.possessive, p.einvoicing));
  } else if (!IsListedEndpointScheme(e.scheme, format == Format::Peppol)) {
    out.Add(p.where,
            fmt::format("{} electronic address has the scheme {}, which isn't on the list of "
                        "electronic address schemes {} accepts. Check the scheme code of the "
                        "participant ID, such as 0088 or 9930, in {}.",
                        p.possessive, e.scheme,
                        format == Format::Peppol ? "Peppol" : "an e-invoice", p.einvoicing));
  } else if (auto ok = CheckParticipantId(e.scheme, e.id); !ok) {
    malformed(out, p, "electronic address", p.einvoicing, ok.error());
  }
}

// BR-CO-09 asks only for a country prefix; EL and XI are the VAT prefixes of
// Greece and Northern Ireland, which are not country codes.
bool hasCountryPrefix(std::string_view vatId) {
  // Looser than CheckVatId on purpose of its use for customers outside Europe: "US123" passes
  // because US is an assigned country. An empty or one-letter value gives a short prefix, which
  // CheckCountry refuses.
  std::string prefix = text::ToUpperAscii(text::Trim(vatId).substr(0, 2));
  return prefix == "EL" || prefix == "XI" || CheckCountry(prefix).has_value();
}

std::set<std::string> categoriesOf(const Document& doc) {
  std::set<std::string> found;
  // Lines without a category are skipped here; checkLine reports them one by one.
  for (const auto& line : doc.lines)
    if (!line.category.empty()) found.insert(line.category);
  return found;
}

void checkBusiness(Problems& out, const Document& doc) {
  const Party& s = doc.seller;
  const PartyWords& p = kBusiness;
  checkAddress(out, s, p, doc.format);

  // Both this branch and the next have an empty VAT ID. The one with a Tax ID comes first, so that
  // a user who did enter a number learns why it isn't enough.
  if (s.vatId.empty() && !s.taxRegistration.empty()) {
    out.Add(p.where,
            "The business has a Tax ID but no VAT ID. An e-invoice identifies the business by its "
            "VAT ID, and a Tax ID alone isn't accepted for that. Add the VAT ID in Settings → "
            "Business.");
  } else if (s.vatId.empty()) {
    missing(out, p, "VAT ID", p.details);
  } else if (auto ok = CheckVatId(s.vatId); !ok) {
    malformed(out, p, "VAT ID", p.details, ok.error());
  }

  const PaymentMeans& pay = doc.payment;
  bool creditTransfer = pay.code == "30" || pay.code == "58";
  // XRechnung asks for an IBAN whatever the means of payment; other formats ask only when the code
  // is a credit transfer, 30 or 58. An IBAN that is present gets checked in every case, even if
  // the code wouldn't require one.
  if (pay.iban.empty()) {
    if (isXRechnung(doc.format)) {
      missing(out, p, "IBAN", p.details, "XRechnung");
    } else if (creditTransfer) {
      missing(out, p, "IBAN", p.details);
    }
  } else if (auto ok = CheckIban(pay.iban); !ok) {
    malformed(out, p, "IBAN", p.details, ok.error());
  }
  // A missing BIC is no problem in any format; only one that was entered is checked.
  if (!pay.bic.empty()) {
    if (auto ok = CheckBic(pay.bic); !ok) malformed(out, p, "BIC", p.details, ok.error());
  }

  if (isXRechnung(doc.format)) {
    if (s.contact.name.empty()) missing(out, p, "contact name", p.einvoicing, "XRechnung");
    if (s.contact.phone.empty()) missing(out, p, "contact phone", p.einvoicing, "XRechnung");
    if (s.contact.email.empty()) missing(out, p, "contact email", p.einvoicing, "XRechnung");
  }
  checkEndpoint(out, s, p, doc.format);
}

void checkCustomer(Problems& out, const Document& doc, const std::set<std::string>& categories) {
  const Party& b = doc.buyer;
  const PartyWords& p = kCustomer;
  checkAddress(out, b, p, doc.format);
  checkEndpoint(out, b, p, doc.format);

  // Reverse charge and intra-community supply name the customer who owes the VAT.
  std::vector<std::string_view> needVat;
  // The fixed order AE, K gives "reverse-charged lines and intra-community supplies" when both
  // occur. The stored views point at the constant word table, so they outlive the loop.
  for (std::string_view code : {"AE", "K"})
    if (categories.count(std::string(code))) needVat.push_back(wordsFor(code).lines);
  if (b.vatId.empty()) {
    if (!needVat.empty()) {
      out.Add(p.where,
              fmt::format("The customer has no VAT ID, which {} need. Add it in the customer's "
                          "details.",
                          fmt::join(needVat, " and ")));
    }
  } else if (!needVat.empty()) {
    // A customer who owes the VAT must have a number that passes the full European check. In all
    // other cases a VAT ID is optional, and the branch below asks only that it start with a
    // country prefix.
    if (auto ok = CheckVatId(b.vatId); !ok) malformed(out, p, "VAT ID", p.details, ok.error());
  } else if (!hasCountryPrefix(b.vatId)) {
    out.Add(p.where,
            "The customer's VAT ID doesn't start with a country code, like DE or FR. Correct it in "
            "the customer's details.");
  }
}

// Two decimals in every case, then the currency, as in "12.50 EUR"; without a currency the bare
// figure, so no stray blank is left at the end.
std::string money(const Decimal& amount, const Document& doc) {
  std::string text = amount.StringFixed(2);
  return doc.currency.empty() ? text : text + " " + doc.currency;
}

// The official rules accept a category's VAT less than 1.00 away from its
// rate applied to its taxable total; rounding each line's VAT drifts up to
// half a cent a line, so only an invoice of some hundreds of lines gets there.
void checkTaxTolerance(Problems& out, const Document& doc, const TaxBreakdown& t) {
  Decimal expected = (t.taxable * t.ratePercent * Decimal(1, -2)).Round(2);
  Decimal away = t.tax - expected;
  // The limit itself is already too far. With 1000.00 taxable at 19%, expected is 190.00: a tax of
  // 190.99 passes and 191.00 is reported. The absolute value makes the same limit hold in both
  // directions and for negative totals.
  if (away.Abs() < Decimal(1)) return;
  std::string rate = percent(t.ratePercent);
  // Standard-rated lines are named by their rate alone, as in "the lines at 19%"; other categories
  // also need their words and code to be told apart, as several of them share the rate 0%.
  std::string lines = t.category == "S" ? fmt::format("the lines at {}", rate)
                                        : fmt::format("the {} ({}) at {}",
                                                      wordsFor(t.category).lines, t.category, rate);
  out.Add("invoice",
          fmt::format("The VAT on {} comes to {}: {} {} than {} of their net total of {}, which "
                      "is {}. An e-invoice allows a difference of less than {}. Each line's VAT "
                      "is rounded on its own, and over this many lines the roundings add up. To "
                      "stay within the limit, split these lines over two or more {}s, or "
                      "combine them into fewer lines.",
                      lines, money(t.tax, doc), money(away.Abs(), doc),
                      away.Sign() > 0 ? "more" : "less", rate, money(t.taxable, doc),
                      money(expected, doc), money(Decimal(1), doc), out.Noun()));
}

void checkExemption(Problems& out, const TaxBreakdown& t) {
  CategoryWords w = wordsFor(t.category);
  // Either the text or the code is enough to count as a reason.
  bool hasReason = !t.exemptionReason.empty() || !t.exemptionCode.empty();
  // The three branches exclude each other, so a break-down gets at most one exemption problem. A
  // code on standard-rated lines is only asked to be removed; whether it is well formed no longer
  // matters.
  if (CategoryNeedsExemptionReason(t.category) && !hasReason) {
    out.Add("invoice",
            fmt::format("The {} ({}) need a reason why no VAT is charged. Choose an exemption "
                        "reason or write one for them in {}.",
                        w.lines, t.category, out.Editor()));
  } else if (takesNoExemptionReason(t.category) && hasReason) {
    out.Add("invoice", fmt::format("The {} ({}) can't have an exemption reason. Remove it in {}.",
                                   w.lines, t.category, out.Editor()));
  } else if (!t.exemptionCode.empty()) {
    // Form first, then the list. CheckVatex hands back the code in capitals, and it is this
    // result, not the stored text, that IsListedVatex gets, since that list is searched by codes
    // in capitals.
    if (auto ok = CheckVatex(t.exemptionCode); !ok) {
      out.Add("invoice",
              fmt::format("The exemption reason code of the {} ({}) isn't valid ({}). Correct it "
                          "in {}.",
                          w.lines, t.category, ok.error().message, out.Editor()));
    } else if (!IsListedVatex(*ok)) {
      out.Add("invoice",
              fmt::format("The exemption reason code {} of the {} ({}) isn't on the official list "
                          "of codes. Choose a listed code, or leave the code empty and write the "
                          "reason as text, in {}.",
                          *ok, w.lines, t.category, out.Editor()));
    }
  }
}

void checkInvoice(Problems& out, const Document& doc, const std::set<std::string>& categories) {
  auto add = [&](std::string message) { out.Add("invoice", std::move(message)); };
  if (doc.number.empty())
    add(fmt::format("The {} has no number. Give it one in {}.", out.Noun(), out.Editor()));
  if (doc.issueDate.empty())
    add(fmt::format("The {} has no date. Set it in {}.", out.Noun(), out.Editor()));
  if (doc.currency.empty()) {
    add("The invoice has no currency. Choose one in the invoice editor.");
  } else if (auto ok = CheckCurrency(doc.currency); !ok) {
    add(
        fmt::format("The invoice's currency isn't valid ({}). Choose another in the invoice "
                    "editor.",
                    ok.error().message));
  }

  // XRechnung insists on the buyer reference itself, while the Peppol test below is content with
  // an order reference in its place.
  if (isXRechnung(doc.format) && doc.buyerReference.empty()) {
    add("XRechnung needs a buyer reference: the customer's Leitweg-ID, or the reference they asked "
        "you to quote. Add it in the invoice editor, or once for all their invoices in the "
        "customer's details.");
  }
  if (doc.format == Format::Peppol && doc.buyerReference.empty() && doc.orderReference.empty()) {
    add("Peppol needs a buyer reference or an order reference, whichever the customer gave you. "
        "Add one in the invoice editor.");
  }
  // Asked only while something is left to pay: an invoice that is settled, or whose amount due is
  // negative, needs neither a date nor terms.
  if (doc.due.Sign() > 0 && doc.dueDate.empty() && doc.paymentTerms.empty()) {
    add("The invoice has neither a due date nor payment terms. Set a due date in the invoice "
        "editor.");
  }
  // The dates are YYYY-MM-DD text, where zero padding makes plain string order the same as date
  // order: month 09 sorts before month 10. Equal dates pass, as a period of one day.
  if (!doc.periodStart.empty() && !doc.periodEnd.empty() && doc.periodEnd < doc.periodStart) {
    add(
        fmt::format("The service period ends ({}) before it starts ({}). Correct the dates in the "
                    "invoice editor.",
                    doc.periodEnd, doc.periodStart));
  }
  // Any one of the three dates is enough, so a period with only a start or only an end also
  // counts.
  if (categories.count("K") && doc.deliveryDate.empty() && doc.periodStart.empty() &&
      doc.periodEnd.empty()) {
    add("Intra-community supplies need a delivery date or a service period. Add one in the "
        "invoice editor.");
  }
  // An empty VAT currency means VAT is reported in the invoice's own, and nothing is checked.
  // Otherwise the code must be valid, then differ from the invoice's, and only then is the
  // converted total looked for; its absence is what the message explains as a missing exchange
  // rate.
  if (!doc.taxCurrency.empty()) {
    if (auto ok = CheckCurrency(doc.taxCurrency); !ok) {
      add(fmt::format("The VAT currency isn't valid ({}). Correct it in the invoice editor.",
                      ok.error().message));
    } else if (doc.taxCurrency == doc.currency) {
      add(
          fmt::format("The VAT currency is the invoice's own currency, {}. Leave the VAT currency "
                      "empty in the invoice editor.",
                      doc.currency));
    } else if (!doc.taxTotalInTaxCurrency) {
      add(
          fmt::format("The invoice is in {} but its VAT is reported in {}, and there is no "
                      "exchange rate to convert the VAT with. Enter the exchange rate on the "
                      "invoice in the invoice editor.",
                      doc.currency, doc.taxCurrency));
    }
  }
  if (doc.lines.empty()) {
    add(fmt::format("The {} has no lines. Add at least one in {}.", out.Noun(), out.Editor()));
  }
  // The optional is tested before its number is read, so a credit note without any preceding
  // invoice takes the same path as one with an empty number.
  if (IsCreditNote(doc) && (!doc.preceding || doc.preceding->number.empty())) {
    add("The credit note doesn't name the invoice it corrects, and an e-invoice credit note must "
        "carry that invoice's number. Make the credit note from the invoice it corrects.");
  }

  // Both checks run for every break-down, so a missing reason doesn't hide a VAT total that is too
  // far off.
  for (const auto& t : doc.taxes) {
    checkExemption(out, t);
    checkTaxTolerance(out, doc, t);
  }
}

// "3", "2 and 4", "1, 2 and 5".
std::string joinNumbers(const std::vector<std::string>& numbers) {
  // The early return covers none and one, which leaves at least two entries below, so taking the
  // last one off is valid and head is never empty.
  if (numbers.size() < 2) return numbers.empty() ? "" : numbers.front();
  std::vector<std::string> head(numbers.begin(), numbers.end() - 1);
  return fmt::format("{} and {}", fmt::join(head, ", "), numbers.back());
}

void checkLine(Problems& out, const Line& line, const std::string& number) {
  auto add = [&](std::string message) { out.Add("line", std::move(message)); };
  if (line.name.empty()) {
    add(fmt::format("Line {} has no description. Add one in {}.", number, out.Editor()));
  }
  // This chain gives a line at most one category problem. A rate of 0% is mentioned because it
  // fits several categories, so the user has to say which one applies.
  if (line.category.empty()) {
    if (line.ratePercent.IsZero()) {
      add(fmt::format("Line {} has 0% VAT but no VAT category. Choose one for the line in {}.",
                      number, out.Editor()));
    } else {
      add(fmt::format("Line {} has no VAT category. Choose one for the line in {}.", number,
                      out.Editor()));
    }
  } else if (auto ok = CheckVatCategory(line.category); !ok) {
    add(fmt::format("Line {}'s VAT category isn't valid ({}). Choose another for the line in {}.",
                    number, ok.error().message, out.Editor()));
  } else if (line.category == "S" && line.ratePercent.Sign() <= 0) {
    // Zero and negative rates both end up here. Standard-rated means VAT is charged, so a rate of
    // nothing belongs under another category.
    add(
        fmt::format("Line {} is standard-rated (S) but has {} VAT. Enter the line's VAT rate, or "
                    "choose the category that says why it has none, in {}.",
                    number, percent(line.ratePercent), out.Editor()));
  } else if (carriesNoVat(line.category) && !line.ratePercent.IsZero()) {
    add(
        fmt::format("Line {} {} ({}) but has {} VAT. Set its rate to 0%, or choose another "
                    "category for the line in {}.",
                    number, wordsFor(line.category).line, line.category, percent(line.ratePercent),
                    out.Editor()));
  }
  // Separate from the category chain above, so a line can report its description, its category and
  // its unit all at once.
  if (line.unitCode.empty()) {
    add(fmt::format("Line {} has no unit. Choose one for the line in {}.", number, out.Editor()));
  } else if (auto ok = CheckUnit(line.unitCode); !ok) {
    add(fmt::format("Line {}'s unit isn't valid ({}). Choose another for the line in {}.", number,
                    ok.error().message, out.Editor()));
  }
}

// XRechnung wants a rate in every break-down, which out-of-scope lines may not
// have. Elsewhere such an invoice may name no VAT ID, and must then name the
// business by a registration number, which the books don't keep.
void checkOutOfScope(Problems& out, const Document& doc, const std::vector<std::string>& lines) {
  if (lines.empty()) return;
  bool one = lines.size() == 1;
  std::string which = fmt::format("{} {} {} outside the scope of VAT (O)", one ? "Line" : "Lines",
                                  joinNumbers(lines), one ? "is" : "are");
  std::string_view it = one ? "it" : "them";
  // XRechnung refuses these lines outright, so it returns before the VAT ID explanation, which
  // concerns the other formats. In both cases one problem is added as soon as a single O line
  // exists.
  if (isXRechnung(doc.format)) {
    out.Add("line", fmt::format("{}, which XRechnung doesn't accept: it needs a VAT rate for every "
                                "category, and such lines have none. Choose another category for "
                                "{} in {}, or send the {} in another format.",
                                which, it, out.Editor(), out.Noun()));
    return;
  }
  out.Add("line", fmt::format("{}. An e-invoice with such lines may not show a VAT ID, and must "
                              "then identify the business by its company registration number, "
                              "which Ledgora doesn't keep. Choose another category for {} in {}.",
                              which, it, out.Editor()));
}

void checkLines(Problems& out, const Document& doc) {
  std::vector<std::string> outOfScope;
  for (size_t i = 0; i < doc.lines.size(); ++i) {
    const Line& line = doc.lines[i];
    std::string number = line.id.empty() ? std::to_string(i + 1) : line.id;
    checkLine(out, line, number);
    // Gathered here and reported once after the loop. An O line that also has a rate gets its own
    // problem from checkLine as well.
    if (line.category == "O") outOfScope.push_back(number);
  }
  checkOutOfScope(out, doc, outOfScope);
}

}  // namespace

// The categories are gathered once, before the customer and invoice checks that both read them. An
// empty result means that none of the checks found a problem.
std::vector<Problem> Check(const Document& doc) {
  Problems out(doc);
  std::set<std::string> categories = categoriesOf(doc);
  checkBusiness(out, doc);
  checkCustomer(out, doc, categories);
  checkInvoice(out, doc, categories);
  checkLines(out, doc);
  return out.Take();
}

}  // namespace ledgora::einvoice
