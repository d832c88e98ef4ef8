#pragma once
// One invoice or credit note as an e-invoice sees it: every value already taken from the
// books and settings, every figure the stored, printed one. The writers turn
// it into XML and the readiness check reads it; neither opens the database.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "decimal/decimal.h"

namespace ledgora::einvoice {

enum class Format {
  FacturX,       // CII, EN 16931 profile of Factur-X 1.07 / ZUGFeRD 2.3
  XRechnungCii,  // CII, XRechnung 3.0
  XRechnungUbl,  // UBL 2.1 Invoice, XRechnung 3.0
  Peppol,        // UBL 2.1 Invoice, Peppol BIS Billing 3.0
};

enum class Syntax { Cii, Ubl };

// The words stored with a customer and sent over the bridge: "facturx",
// "xrechnung-cii", "xrechnung-ubl", "peppol".
std::optional<Format> ParseFormat(std::string_view word);
// Empty (no format chosen) or one of those words.
Status CheckFormatWord(std::string_view word);
std::string_view FormatWord(Format format);
// How a person reads it: "Factur-X PDF", "XRechnung (CII)", …
std::string_view FormatLabel(Format format);
Syntax SyntaxOf(Format format);
// BT-24, the identifier of the guideline whose rules the file follows.
std::string_view GuidelineId(Format format);

struct PostalAddress {
  std::string street;       // BT-35 / BT-50
  std::string line2;        // BT-36 / BT-51
  std::string postcode;     // BT-38 / BT-53
  std::string city;         // BT-37 / BT-52
  std::string subdivision;  // BT-39 / BT-54
  std::string country;      // BT-40 / BT-55, ISO 3166-1 alpha-2
};

struct ElectronicAddress {
  std::string scheme;  // "EM" for e-mail, or an EAS code such as "0088", "9930"
  std::string id;
};

struct Contact {
  std::string name;   // BT-41 / BT-56
  std::string phone;  // BT-42 / BT-57
  std::string email;  // BT-43 / BT-58
};

struct Party {
  std::string name;             // BT-27 / BT-44
  PostalAddress address;        // BG-5 / BG-8
  std::string vatId;            // BT-31 / BT-48, with its country prefix
  std::string taxRegistration;  // BT-32, seller only; empty when none
  ElectronicAddress endpoint;   // BT-34 / BT-49
  Contact contact;              // BG-6 / BG-9; empty fields are left out
};

struct PaymentMeans {
  std::string code;           // BT-81: "58" SEPA credit transfer, "30" credit transfer, "1"
  std::string remittance;     // BT-83, the invoice number
  std::string iban;           // BT-84, empty when none
  std::string accountHolder;  // BT-85
  std::string bic;            // BT-86
};

struct Line {
  std::string id;                    // BT-126: "1", "2", … in the invoice's order
  std::string name;                  // BT-153, the line's description
  decimal::Decimal quantity;         // BT-129, as stored (may be negative)
  std::string unitCode;              // BT-130, UN/ECE Rec 20
  decimal::Decimal unitPrice;        // as stored, before the discount (may be negative)
  decimal::Decimal discountPercent;  // 0 to 100
  decimal::Decimal netAmount;        // BT-131, the stored line subtotal
  std::string category;              // BT-151: S, Z, E, AE, K, G, O
  decimal::Decimal ratePercent;      // BT-152
};

// One VAT break-down (BG-23) per category and rate, as the stored lines sum.
struct TaxBreakdown {
  std::string category;          // BT-118
  decimal::Decimal ratePercent;  // BT-119
  decimal::Decimal taxable;      // BT-116, sum of the lines' net amounts
  decimal::Decimal tax;          // BT-117, sum of the lines' stored tax
  std::string exemptionReason;   // BT-120, empty when none
  std::string exemptionCode;     // BT-121, empty when none
};

// BT-3, UNTDID 1001.
inline constexpr std::string_view kInvoiceType = "380";
inline constexpr std::string_view kCreditNoteType = "381";

// BG-3: the invoice a credit note corrects.
struct PrecedingInvoice {
  std::string number;     // BT-25
  std::string issueDate;  // BT-26, YYYY-MM-DD; empty when unknown
};

struct Document {
  Format format = Format::FacturX;
  std::string typeCode = std::string(kInvoiceType);  // BT-3
  std::optional<PrecedingInvoice> preceding;         // BG-3, a credit note's
  std::string number;                                // BT-1
  std::string issueDate;                             // BT-2, YYYY-MM-DD
  std::string dueDate;                               // BT-9, YYYY-MM-DD
  std::string currency;                              // BT-5
  // BT-6 and BT-111: set only when VAT is reported in another currency.
  std::string taxCurrency;
  std::optional<decimal::Decimal> taxTotalInTaxCurrency;

  std::string buyerReference;      // BT-10
  std::string orderReference;      // BT-13
  std::string deliveryDate;        // BT-72, empty when none
  std::string periodStart;         // BT-73, empty when none
  std::string periodEnd;           // BT-74, empty when none
  std::vector<std::string> notes;  // BT-22: the invoice's notes, then its footer
  std::string paymentTerms;        // BT-20, such as "Payable within 14 days"

  Party seller;
  Party buyer;
  PaymentMeans payment;

  std::vector<Line> lines;
  std::vector<TaxBreakdown> taxes;  // in order of first appearance among the lines

  decimal::Decimal lineTotal;   // BT-106 = BT-109 (no document-level allowances or charges)
  decimal::Decimal taxTotal;    // BT-110
  decimal::Decimal grandTotal;  // BT-112
  decimal::Decimal paid;        // BT-113
  decimal::Decimal due;         // BT-115
};

inline bool IsCreditNote(const Document& doc) {
  return doc.typeCode == kCreditNoteType;
}

}  // namespace ledgora::einvoice
