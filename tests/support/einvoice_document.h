#pragma once
// A complete e-invoice document that every format accepts, for tests to
// change one thing at a time.
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "decimal/decimal.h"
#include "einvoice/document.h"

namespace ledgora::testing {

inline decimal::Decimal Dec(const char* text) {
  return decimal::Parse(text).value();
}

// The break-downs and totals of the document's lines as the books would store
// them: each line's VAT rounded on its own. Exemption reasons stay with their
// category.
inline void Retax(einvoice::Document& doc) {
  std::map<std::string, std::pair<std::string, std::string>> reasons;
  for (const auto& t : doc.taxes) reasons[t.category] = {t.exemptionReason, t.exemptionCode};
  doc.taxes.clear();
  doc.lineTotal = doc.taxTotal = decimal::Decimal();
  for (const auto& line : doc.lines) {
    decimal::Decimal tax = (line.netAmount * line.ratePercent * Dec("0.01")).Round(2);
    einvoice::TaxBreakdown* found = nullptr;
    for (auto& t : doc.taxes)
      if (t.category == line.category && t.ratePercent == line.ratePercent) found = &t;
    if (!found) {
      auto [reason, code] = reasons[line.category];
      doc.taxes.push_back({line.category, line.ratePercent, {}, {}, reason, code});
      found = &doc.taxes.back();
    }
    found->taxable += line.netAmount;
    found->tax += tax;
    doc.lineTotal += line.netAmount;
    doc.taxTotal += tax;
  }
  doc.grandTotal = doc.lineTotal + doc.taxTotal;
  doc.due = doc.grandTotal - doc.paid;
}

// A German business invoicing a German customer two standard-rated lines,
// with everything XRechnung and Peppol ask for beyond EN 16931.
inline einvoice::Document ValidEinvoice(einvoice::Format format) {
  einvoice::Document doc;
  doc.format = format;
  doc.number = "2027-0001";
  doc.issueDate = "2027-01-04";
  doc.dueDate = "2027-01-18";
  doc.currency = "EUR";
  doc.buyerReference = "04011000-12345-03";
  doc.paymentTerms = "Payable within 14 days";
  bool peppol = format == einvoice::Format::Peppol;

  doc.seller.name = "Nordlicht Design GmbH";
  doc.seller.address = {"Hafenstraße 12", "", "20457", "Hamburg", "", "DE"};
  doc.seller.vatId = "DE123456789";
  doc.seller.taxRegistration = "22/815/08154";
  doc.seller.endpoint = peppol ? einvoice::ElectronicAddress{"9930", "DE123456789"}
                               : einvoice::ElectronicAddress{"EM", "rechnung@nordlicht.example"};
  doc.seller.contact = {"Jana Berg", "+49 40 1234567", "jana.berg@nordlicht.example"};

  doc.buyer.name = "Stadtwerke Kiel AG";
  doc.buyer.address = {"Uferweg 3", "", "24103", "Kiel", "", "DE"};
  doc.buyer.vatId = "DE987654321";
  doc.buyer.endpoint = peppol ? einvoice::ElectronicAddress{"9930", "DE987654321"}
                              : einvoice::ElectronicAddress{"EM", "einkauf@stadtwerke.example"};

  doc.payment = {"58", doc.number, "DE89370400440532013000", doc.seller.name, "COBADEFFXXX"};

  doc.lines = {
      {"1", "Logo design", Dec("10"), "HUR", Dec("85.00"), Dec("0"), Dec("850.00"), "S", Dec("19")},
      {"2", "Print files", Dec("1"), "C62", Dec("120.00"), Dec("0"), Dec("120.00"), "S", Dec("19")},
  };
  Retax(doc);
  return doc;
}

}  // namespace ledgora::testing
