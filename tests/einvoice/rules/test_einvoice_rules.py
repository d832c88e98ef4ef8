#!/usr/bin/env python3
"""The e-invoice rule checker on the official examples: each valid one passes its format's rules and
schema, and each rule, broken in a copy of an example, is reported under its id and no other."""

from decimal import Decimal
import pathlib
import subprocess
import sys
import tempfile
import unittest
import xml.etree.ElementTree as ET

sys.dont_write_bytecode = True  # no cache left in the source tree
HERE = pathlib.Path(__file__).resolve().parent
sys.path.insert(0, str(HERE))
import einvoice_rules  # noqa: E402  (beside this file)
from code_lists import CURRENCIES  # noqa: E402
from einvoice_reader import NS, read  # noqa: E402
from rules_peppol import PEPPOL_ID  # noqa: E402

SHARED = HERE.parents[2] / ".." / "shared" / "einvoice"
EXAMPLES = SHARED / "examples"


def setUpModule():
    if not EXAMPLES.is_dir():
        raise unittest.SkipTest(f"the official e-invoice examples are not there: {SHARED.resolve()} is absent")


# Which examples are valid in which format; XRechnung-O.xml is valid EN 16931 but not XRechnung.
VALID = [
    ("en16931-cii/*.xml", "facturx"),
    ("en16931-ubl/*.xml", "en16931"),
    ("en16931-ubl/*.XML", "en16931"),
    ("xrechnung/*_uncefact.xml", "xrechnung-cii"),
    ("xrechnung/*_ubl.xml", "xrechnung-ubl"),
    ("en16931-ubl/BIS3_Invoice_*.XML", "peppol"),
]


def examples(pattern):
    return sorted(EXAMPLES.glob(pattern))


# ---- mutations of a parsed example ----

def found(root, path):
    nodes = root.findall(path, NS) if path != "." else [root]
    if not nodes:
        raise AssertionError(f"the example has no {path}; the case no longer fits it")
    return nodes


def put(path, value, every=False):
    def step(root):
        for node in found(root, path)[: None if every else 1]:
            node.text = value
    return step


def shift(path, delta, every=False):
    def step(root):
        for node in found(root, path)[: None if every else 1]:
            node.text = str(Decimal(node.text.strip()) + Decimal(delta))
    return step


def recode(path, old, new):
    def step(root):
        for node in found(root, path):
            if node.text.strip() == old:
                node.text = new
    return step


def drop(path):
    def step(root):
        parents = {child: parent for parent in root.iter() for child in parent}
        for node in found(root, path):
            parents[node].remove(node)
    return step


def add(path, tag, value=None, **attributes):
    """Appends tag ("prefix:Name", or a nested "a/b") under the first match of path."""
    def step(root):
        node = found(root, path)[0]
        for part in tag.split("/"):
            prefix, name = part.split(":")
            node = ET.SubElement(node, f"{{{NS[prefix]}}}{name}")
        node.text = value
        node.attrib.update(attributes)
    return step


def set_attribute(path, name, value):
    def step(root):
        found(root, path)[0].set(name, value)
    return step


# CII places
TRADE = "rsm:SupplyChainTradeTransaction"
LINE = f"{TRADE}/ram:IncludedSupplyChainTradeLineItem"
LINE_NET = (f"{LINE}/ram:SpecifiedLineTradeSettlement/ram:SpecifiedTradeSettlementLineMonetarySummation"
            "/ram:LineTotalAmount")
LINE_TAX = f"{LINE}/ram:SpecifiedLineTradeSettlement/ram:ApplicableTradeTax"
AGREEMENT = f"{TRADE}/ram:ApplicableHeaderTradeAgreement"
SELLER = f"{AGREEMENT}/ram:SellerTradeParty"
BUYER = f"{AGREEMENT}/ram:BuyerTradeParty"
CONTACT = f"{SELLER}/ram:DefinedTradeContact"
SETTLEMENT = f"{TRADE}/ram:ApplicableHeaderTradeSettlement"
TAX = f"{SETTLEMENT}/ram:ApplicableTradeTax"
SUMS = f"{SETTLEMENT}/ram:SpecifiedTradeSettlementHeaderMonetarySummation"
CII_TOTALS = [f"{SUMS}/ram:TaxTotalAmount", f"{SUMS}/ram:GrandTotalAmount", f"{SUMS}/ram:DuePayableAmount"]
CATEGORIES = ".//ram:CategoryCode"

# UBL places
U_SELLER = "cac:AccountingSupplierParty/cac:Party"
U_BUYER = "cac:AccountingCustomerParty/cac:Party"
U_SUB = "cac:TaxTotal/cac:TaxSubtotal"
U_SUMS = "cac:LegalMonetaryTotal"
U_TOTALS = ["cac:TaxTotal/cbc:TaxAmount", f"{U_SUMS}/cbc:TaxInclusiveAmount", f"{U_SUMS}/cbc:PayableAmount"]
U_LINE = "cac:InvoiceLine"


def with_totals(paths, delta, first):
    """Shifts a category tax and the totals that follow from it, so only the category rule can break."""
    return [shift(first, delta)] + [shift(p, delta) for p in paths]


X_CII = ("xrechnung/01.01a-INVOICE_uncefact.xml", "xrechnung-cii")
X_UBL = ("xrechnung/01.01a-INVOICE_ubl.xml", "xrechnung-ubl")
E_CII = ("xrechnung/02.02a-INVOICE_uncefact.xml", "xrechnung-cii")
E_UBL = ("xrechnung/02.01a-INVOICE_ubl.xml", "xrechnung-ubl")
AE_CII = ("xrechnung/01.21a-INVOICE_uncefact.xml", "xrechnung-cii")
O_CII = ("xrechnung/01.04a-INVOICE_uncefact.xml", "xrechnung-cii")
Z_CII = ("en16931-cii/CII_business_example_Z.xml", "facturx")
PEPPOL = ("en16931-ubl/BIS3_Invoice_positive.XML", "peppol")
CREDIT_UBL = ("en16931-ubl/ubl-tc434-creditnote1.xml", "en16931")
U_PRECEDING = "cac:BillingReference/cac:InvoiceDocumentReference"
PRECEDING = f"{SETTLEMENT}/ram:InvoiceReferencedDocument"
DD_UBL = ("xrechnung/03.04a-INVOICE_ubl.xml", "xrechnung-ubl")
AS_K = [recode(CATEGORIES, "E", "K")]
SELLER_VA = f"{SELLER}/ram:SpecifiedTaxRegistration[ram:ID='ATU123456789']"
NO_REPRESENTATIVE = drop(f"{AGREEMENT}/ram:SellerTaxRepresentativeTradeParty")

CASES = [
    # (what, example, steps, the exact set of rules it breaks)
    ("line net changed", X_CII, [shift(LINE_NET, "1.00")], {"BR-CO-10", "BR-S-08"}),
    ("category tax 1.20 off, totals follow", X_CII, with_totals(CII_TOTALS, "1.20", f"{TAX}/ram:CalculatedAmount"),
     {"BR-CO-17", "BR-S-09"}),
    ("category tax 0.60 off is within tolerance", X_CII,
     with_totals(CII_TOTALS, "0.60", f"{TAX}/ram:CalculatedAmount"), set()),
    ("category tax 1.00 below is refused", X_CII,
     with_totals(CII_TOTALS, "-1.00", f"{TAX}/ram:CalculatedAmount"), {"BR-CO-17", "BR-S-09"}),
    ("IGIC category tax 1.20 off, totals follow", X_CII,
     [recode(CATEGORIES, "S", "L")] + with_totals(CII_TOTALS, "1.20", f"{TAX}/ram:CalculatedAmount"), {"BR-CO-17"}),
    ("category tax alone changed", X_CII, [shift(f"{TAX}/ram:CalculatedAmount", "0.10")], {"BR-CO-14"}),
    ("total without VAT changed", X_CII, [shift(f"{SUMS}/ram:TaxBasisTotalAmount", "1")], {"BR-CO-13", "BR-CO-15"}),
    ("total with VAT changed", X_CII, [shift(f"{SUMS}/ram:GrandTotalAmount", "1")], {"BR-CO-15", "BR-CO-16"}),
    ("amount due changed", X_CII, [shift(f"{SUMS}/ram:DuePayableAmount", "1")], {"BR-CO-16"}),
    ("allowance total without allowances", X_CII, [add(SUMS, "ram:AllowanceTotalAmount", "5.00")],
     {"BR-CO-11", "BR-CO-13"}),
    ("no payment terms or due date", X_CII, [drop(f"{SETTLEMENT}/ram:SpecifiedTradePaymentTerms")], {"BR-CO-25"}),
    ("no invoice number", X_CII, [drop("rsm:ExchangedDocument/ram:ID")], {"BR-02"}),
    ("no seller name", X_CII, [drop(f"{SELLER}/ram:Name")], {"BR-06"}),
    ("no buyer country", X_CII, [drop(f"{BUYER}/ram:PostalTradeAddress/ram:CountryID")], {"BR-11"}),
    ("no line item name", X_CII, [drop(f"{LINE}/ram:SpecifiedTradeProduct/ram:Name")], {"BR-25"}),
    ("negative net price", X_CII,
     [put(f"{LINE}/ram:SpecifiedLineTradeAgreement/ram:NetPriceProductTradePrice/ram:ChargeAmount", "-1")], {"BR-27"}),
    ("line net with three decimals", X_CII, [shift(LINE_NET, "0.000")], {"BR-DEC-23"}),
    ("amount due with three decimals", X_CII, [shift(f"{SUMS}/ram:DuePayableAmount", "0.000")], {"BR-DEC-18"}),
    ("category tax with three decimals", X_CII, [shift(f"{TAX}/ram:CalculatedAmount", "0.000")], {"BR-DEC-20"}),
    ("S line at rate 0", X_CII, [put(f"{LINE_TAX}/ram:RateApplicablePercent", "0")], {"BR-S-05", "BR-S-08"}),
    ("S breakdown with exemption reason", X_CII, [add(TAX, "ram:ExemptionReason", "why")], {"BR-S-10"}),
    ("no seller VAT id for S", X_CII, [drop(f"{SELLER}/ram:SpecifiedTaxRegistration")],
     {"BR-S-02", "BR-DE-16"}),
    ("no buyer reference", X_CII, [drop(f"{AGREEMENT}/ram:BuyerReference")], {"BR-DE-15"}),
    ("no payment instructions", X_CII, [drop(f"{SETTLEMENT}/ram:SpecifiedTradeSettlementPaymentMeans")], {"BR-DE-1"}),
    ("no seller contact", X_CII, [drop(CONTACT)], {"BR-DE-2"}),
    ("no seller city", X_CII, [drop(f"{SELLER}/ram:PostalTradeAddress/ram:CityName")], {"BR-DE-3"}),
    ("no seller post code", X_CII, [drop(f"{SELLER}/ram:PostalTradeAddress/ram:PostcodeCode")], {"BR-DE-4"}),
    ("no seller contact point", X_CII, [drop(f"{CONTACT}/ram:PersonName")], {"BR-DE-5"}),
    ("no seller phone", X_CII, [drop(f"{CONTACT}/ram:TelephoneUniversalCommunication")], {"BR-DE-6"}),
    ("no seller e-mail", X_CII, [drop(f"{CONTACT}/ram:EmailURIUniversalCommunication")], {"BR-DE-7"}),
    ("no buyer city", X_CII, [drop(f"{BUYER}/ram:PostalTradeAddress/ram:CityName")], {"BR-DE-8"}),
    ("no buyer post code", X_CII, [drop(f"{BUYER}/ram:PostalTradeAddress/ram:PostcodeCode")], {"BR-DE-9"}),
    ("breakdown without rate", X_CII, [drop(f"{TAX}/ram:RateApplicablePercent")], {"BR-CO-17", "BR-48", "BR-DE-14", "BR-S-08"}),
    ("phone with two digits", X_CII, [put(f"{CONTACT}/ram:TelephoneUniversalCommunication/ram:CompleteNumber", "+1 2")],
     {"BR-DE-27"}),
    ("e-mail without domain dot", X_CII, [put(f"{CONTACT}/ram:EmailURIUniversalCommunication/ram:URIID", "a@b")],
     {"BR-DE-28"}),
    ("plain EN 16931 guideline id", X_CII,
     [put("rsm:ExchangedDocumentContext/ram:GuidelineSpecifiedDocumentContextParameter/ram:ID",
          "urn:cen.eu:en16931:2017")],
     {"BR-DE-21"}),
    ("invoice type code 71", X_CII, [put("rsm:ExchangedDocument/ram:TypeCode", "71")], {"BR-DE-17"}),
    ("type code outside UNTDID 1001's invoice codes", X_CII, [put("rsm:ExchangedDocument/ram:TypeCode", "999")],
     {"BR-CL-01", "BR-DE-17"}),
    ("credit note type code 381 is accepted", X_CII, [put("rsm:ExchangedDocument/ram:TypeCode", "381")], set()),
    ("CII preceding invoice with its number and date", X_CII,
     [add(SETTLEMENT, "ram:InvoiceReferencedDocument/ram:IssuerAssignedID", "R-0815"),
      add(PRECEDING, "ram:FormattedIssueDateTime/qdt:DateTimeString", "20261204", format="102")], set()),
    ("CII preceding invoice without its number", X_CII,
     [add(SETTLEMENT, "ram:InvoiceReferencedDocument/ram:FormattedIssueDateTime/qdt:DateTimeString", "20261204",
          format="102")], {"BR-55"}),
    ("UBL preceding invoice without its number", CREDIT_UBL,
     [add(".", f"{U_PRECEDING}/cbc:IssueDate", "2019-09-01")], {"BR-55"}),
    ("UBL credit note without due date or payment terms, amount owed to the buyer", CREDIT_UBL,
     [drop("cac:PaymentMeans")], set()),
    ("UBL credit note with a type code outside UNTDID 1001", CREDIT_UBL,
     [put("cbc:CreditNoteTypeCode", "999")], {"BR-CL-01"}),
    ("Peppol credit note as written", (CREDIT_UBL[0], "peppol"), [put("cbc:CustomizationID", PEPPOL_ID)], set()),
    ("Peppol credit note with the invoice type code", (CREDIT_UBL[0], "peppol"),
     [put("cbc:CustomizationID", PEPPOL_ID), put("cbc:CreditNoteTypeCode", "380")], {"PEPPOL-EN16931-P0101"}),
    ("Peppol invoice with the credit note type code", PEPPOL, [put("cbc:InvoiceTypeCode", "381")],
     {"PEPPOL-EN16931-P0100"}),
    ("IBAN with a wrong check digit", X_CII,
     [put(f"{SETTLEMENT}/ram:SpecifiedTradeSettlementPaymentMeans/ram:PayeePartyCreditorFinancialAccount/ram:IBANID",
          "DE79000000001234567891")], {"BR-DE-19"}),
    ("credit transfer without account", X_CII,
     [drop(f"{SETTLEMENT}/ram:SpecifiedTradeSettlementPaymentMeans/ram:PayeePartyCreditorFinancialAccount")],
     {"BR-DE-23-a", "BR-DE-19", "BR-61"}),
    ("credit transfer with a card", X_CII,
     [add(f"{SETTLEMENT}/ram:SpecifiedTradeSettlementPaymentMeans", "ram:ApplicableTradeSettlementFinancialCard/ram:ID",
          "1234")], {"BR-DE-23-b"}),
    ("debited account not an IBAN", DD_UBL,
     [put("cac:PaymentMeans/cac:PaymentMandate/cac:PayerFinancialAccount/cbc:ID", "DE79000000001234567891")],
     {"BR-DE-20"}),
    ("direct debit with a payee account", DD_UBL, [add("cac:PaymentMeans", "cac:PayeeFinancialAccount/cbc:ID", "X")],
     {"BR-DE-25-b"}),
    ("cash discount in lower case", X_CII,
     [put(f"{SETTLEMENT}/ram:SpecifiedTradePaymentTerms/ram:Description", "#skonto#TAGE=7#PROZENT=2.00#\n")],
     {"BR-DE-18"}),
    ("cash discount percentage with one decimal", X_UBL,
     [put("cac:PaymentTerms/cbc:Note", "#SKONTO#TAGE=7#PROZENT=2.0#\n")], {"BR-DE-18"}),
    ("cash discount without the closing line break", X_UBL,
     [put("cac:PaymentTerms/cbc:Note", "#SKONTO#TAGE=7#PROZENT=2.00#")], {"BR-DE-18"}),
    ("cash discount with a base amount", X_UBL,
     [put("cac:PaymentTerms/cbc:Note", "Zahlbar in 30 Tagen\n#SKONTO#TAGE=7#PROZENT=2.00#BASISBETRAG=100.00#\n")],
     set()),
    ("no seller electronic address", X_CII, [drop(f"{SELLER}/ram:URIUniversalCommunication")], {"XRECHNUNG-BT-34"}),
    ("no buyer electronic address", X_CII, [drop(f"{BUYER}/ram:URIUniversalCommunication")], {"XRECHNUNG-BT-49"}),
    ("electronic address without scheme", X_CII,
     [drop(f"{SELLER}/ram:URIUniversalCommunication/ram:URIID"),
      add(f"{SELLER}/ram:URIUniversalCommunication", "ram:URIID", "seller@example.de")], {"BR-62"}),
    ("seller VAT id without country prefix", X_CII,
     [put(f"{SELLER}/ram:SpecifiedTaxRegistration/ram:ID", "123456789")], {"BR-CO-09"}),
    ("lower-case currency", X_CII,
     [put(f"{SETTLEMENT}/ram:InvoiceCurrencyCode", "eur"),
      set_attribute(f"{SUMS}/ram:TaxTotalAmount", "currencyID", "eur")],
     {"BR-CL-04"}),
    ("country name for a code", X_CII, [put(f"{SELLER}/ram:PostalTradeAddress/ram:CountryID", "Deutschland")],
     {"BR-CL-14"}),
    ("unit in lower case", X_CII,
     [set_attribute(f"{LINE}/ram:SpecifiedLineTradeDelivery/ram:BilledQuantity", "unitCode", "h87")], {"BR-CL-23"}),
    ("electronic address scheme not EAS", X_CII,
     [set_attribute(f"{SELLER}/ram:URIUniversalCommunication/ram:URIID", "schemeID", "MAIL")], {"BR-CL-25"}),
    ("electronic address scheme of four digits no EAS code has", X_CII,
     [set_attribute(f"{SELLER}/ram:URIUniversalCommunication/ram:URIID", "schemeID", "1234")], {"BR-CL-25"}),
    ("e-mail address scheme in Peppol", PEPPOL, [set_attribute(f"{U_SELLER}/cbc:EndpointID", "schemeID", "EM")],
     {"PEPPOL-EN16931-CL008"}),
    ("exemption reason code of the VATEX form but not listed", E_CII,
     [put(f"{TAX}/ram:ExemptionReasonCode", "VATEX-EU-132-1Z")], {"BR-CL-22"}),
    ("VAT accounting currency of lower case", X_CII,
     [add(SETTLEMENT, "ram:TaxCurrencyCode", "eur"), add(SUMS, "ram:TaxTotalAmount", "3.00", currencyID="eur")],
     {"BR-CL-05", "BR-CL-04"}),
    ("Factur-X read as UBL", ("en16931-cii/CII_example1.xml", "xrechnung-ubl"), [], {"SYNTAX"}),
    # exempt
    ("E without exemption reason", E_CII, [drop(f"{TAX}/ram:ExemptionReasonCode")], {"BR-E-10"}),
    ("E line at 19 %", E_CII, [put(f"{LINE_TAX}/ram:RateApplicablePercent", "19")], {"BR-E-05"}),
    ("E with tax", E_CII, [put(f"{TAX}/ram:CalculatedAmount", "1.00")], {"BR-CO-17", "BR-E-09", "BR-CO-14"}),
    ("E without any seller tax id", E_CII, [drop(f"{SELLER}/ram:SpecifiedTaxRegistration"), NO_REPRESENTATIVE],
     {"BR-E-02", "BR-E-03", "BR-E-04", "BR-DE-16"}),  # the example's allowance and charge are E too
    ("E with a tax number only", E_CII, [drop(SELLER_VA), NO_REPRESENTATIVE], set()),
    ("E breakdown missing", E_CII, [drop(TAX)], {"BR-E-01", "BR-CO-18"}),
    # intra-community supply and export, made from the exempt example
    ("E turned K", E_CII, AS_K, set()),
    ("K without buyer VAT id", E_CII, AS_K + [drop(f"{BUYER}/ram:SpecifiedTaxRegistration")],
     {"BR-IC-02", "BR-IC-03", "BR-IC-04"}),
    ("K with a tax number only", E_CII, AS_K + [drop(SELLER_VA), NO_REPRESENTATIVE],
     {"BR-IC-02", "BR-IC-03", "BR-IC-04"}),
    ("deliver-to address without country", E_CII,
     [drop(f"{TRADE}/ram:ApplicableHeaderTradeDelivery/ram:ShipToTradeParty/ram:PostalTradeAddress/ram:CountryID")],
     {"BR-57"}),
    ("K without deliver-to", E_CII, AS_K + [drop(f"{TRADE}/ram:ApplicableHeaderTradeDelivery/ram:ShipToTradeParty")],
     {"BR-IC-12"}),
    ("K without delivery date or period", E_CII,
     AS_K + [drop(f"{TRADE}/ram:ApplicableHeaderTradeDelivery/ram:ActualDeliverySupplyChainEvent"),
             drop(f"{SETTLEMENT}/ram:BillingSpecifiedPeriod")], {"BR-IC-11"}),
    ("E turned G", E_CII, [recode(CATEGORIES, "E", "G")], set()),
    ("G with a tax number only", E_CII, [recode(CATEGORIES, "E", "G"), drop(SELLER_VA), NO_REPRESENTATIVE],
     {"BR-G-02", "BR-G-03", "BR-G-04"}),
    ("G without exemption reason", E_CII, [recode(CATEGORIES, "E", "G"), drop(f"{TAX}/ram:ExemptionReasonCode")],
     {"BR-G-10"}),
    # reverse charge, not subject, zero rated
    ("AE without buyer VAT id", AE_CII,
     [drop(f"{BUYER}/ram:SpecifiedTaxRegistration")], {"BR-AE-02", "BR-AE-04"}),  # its charge is AE too
    ("AE without exemption reason", AE_CII, [drop(f"{TAX}/ram:ExemptionReason")],
     {"BR-AE-10"}),
    ("O line with a rate", O_CII, [add(LINE_TAX, "ram:RateApplicablePercent", "0")], {"BR-O-05"}),
    ("O with a seller VAT id", O_CII,
     [add(SELLER, "ram:SpecifiedTaxRegistration/ram:ID", "DE123456789", schemeID="VA")],
     {"BR-O-02"}),
    ("O line next to an S line", O_CII,
     [put(f"{LINE_TAX}/ram:CategoryCode", "S"), add(LINE_TAX, "ram:RateApplicablePercent", "19")],
     {"BR-O-12", "BR-O-08", "BR-S-01"}),
    ("Z with tax", Z_CII, [put(f"{TAX}/ram:CalculatedAmount", "1.00")], {"BR-CO-17", "BR-Z-09", "BR-CO-14"}),
    ("Z with exemption reason", Z_CII, [add(TAX, "ram:ExemptionReason", "why")], {"BR-Z-10"}),
    ("Z line at 7 %", Z_CII, [put(f"{LINE_TAX}/ram:RateApplicablePercent", "7")], {"BR-Z-05"}),
    # UBL
    ("UBL line net changed", X_UBL, [shift(f"{U_LINE}/cbc:LineExtensionAmount", "1.00")], {"BR-CO-10", "BR-S-08"}),
    ("UBL category tax 1.20 off", X_UBL, with_totals(U_TOTALS, "1.20", f"{U_SUB}/cbc:TaxAmount"), {"BR-CO-17", "BR-S-09"}),
    ("UBL category tax 0.60 off", X_UBL, with_totals(U_TOTALS, "0.60", f"{U_SUB}/cbc:TaxAmount"), set()),
    ("UBL no buyer reference", X_UBL, [drop("cbc:BuyerReference")], {"BR-DE-15"}),
    ("UBL no seller electronic address", X_UBL, [drop(f"{U_SELLER}/cbc:EndpointID")], {"XRECHNUNG-BT-34"}),
    ("UBL no seller contact phone", X_UBL, [drop(f"{U_SELLER}/cac:Contact/cbc:Telephone")], {"BR-DE-6"}),
    ("UBL negative gross price", X_UBL,
     [add(f"{U_LINE}/cac:Price", "cac:AllowanceCharge/cbc:ChargeIndicator", "false"),
      add(f"{U_LINE}/cac:Price/cac:AllowanceCharge", "cbc:Amount", "0.00", currencyID="EUR"),
      add(f"{U_LINE}/cac:Price/cac:AllowanceCharge", "cbc:BaseAmount", "-1.00", currencyID="EUR")], {"BR-28"}),
    ("UBL E without exemption reason", E_UBL,
     [drop(f"{U_SUB}/cac:TaxCategory/cbc:TaxExemptionReasonCode")],
     {"BR-E-10"}),
    # Peppol
    ("Peppol line net changed", PEPPOL, [shift(f"{U_LINE}/cbc:LineExtensionAmount", "1.00")],
     {"BR-CO-10", "BR-S-08", "PEPPOL-EN16931-R120"}),
    ("Peppol net price changed", PEPPOL, [shift(f"{U_LINE}/cac:Price/cbc:PriceAmount", "0.03")],
     {"PEPPOL-EN16931-R120"}),
    ("Peppol net price within slack", PEPPOL, [shift(f"{U_LINE}/cac:Price/cbc:PriceAmount", "0.02")], set()),
    ("Peppol base quantity 0", PEPPOL, [add(f"{U_LINE}/cac:Price", "cbc:BaseQuantity", "0", unitCode="KWH")],
     {"PEPPOL-EN16931-R121"}),
    ("Peppol base quantity 2", PEPPOL, [add(f"{U_LINE}/cac:Price", "cbc:BaseQuantity", "2", unitCode="KWH")],
     {"PEPPOL-EN16931-R120"}),
    ("Peppol base quantity in another unit", PEPPOL,
     [add(f"{U_LINE}/cac:Price", "cbc:BaseQuantity", "1", unitCode="C62")], {"PEPPOL-EN16931-R130"}),
    ("Peppol price discount off the gross price", PEPPOL,
     [add(f"{U_LINE}/cac:Price", "cac:AllowanceCharge/cbc:ChargeIndicator", "false"),
      add(f"{U_LINE}/cac:Price/cac:AllowanceCharge", "cbc:Amount", "10.00", currencyID="DKK"),
      add(f"{U_LINE}/cac:Price/cac:AllowanceCharge", "cbc:BaseAmount", "625743.54", currencyID="DKK")],
     {"PEPPOL-EN16931-R046"}),
    ("Peppol charge on price level", PEPPOL,
     [add(f"{U_LINE}/cac:Price", "cac:AllowanceCharge/cbc:ChargeIndicator", "true"),
      add(f"{U_LINE}/cac:Price/cac:AllowanceCharge", "cbc:Amount", "0.00", currencyID="DKK")],
     {"PEPPOL-EN16931-R044"}),
    ("Peppol no profile", PEPPOL, [drop("cbc:ProfileID")], {"PEPPOL-EN16931-R001"}),
    ("Peppol malformed profile", PEPPOL, [put("cbc:ProfileID", "billing")], {"PEPPOL-EN16931-R007"}),
    ("Peppol wrong customization", PEPPOL, [put("cbc:CustomizationID", "urn:cen.eu:en16931:2017")],
     {"PEPPOL-EN16931-R004"}),
    ("Peppol no buyer or order reference", PEPPOL, [drop("cbc:BuyerReference"), drop("cac:OrderReference")],
     {"PEPPOL-EN16931-R003"}),
    ("Peppol two notes", PEPPOL, [add(".", "cbc:Note", "second")], {"PEPPOL-EN16931-R002"}),
    ("Peppol empty element", PEPPOL, [put("cbc:AccountingCost", " ")], {"PEPPOL-EN16931-R008"}),
    ("Peppol no buyer endpoint", PEPPOL, [drop(f"{U_BUYER}/cbc:EndpointID")], {"PEPPOL-EN16931-R010"}),
    ("Peppol no seller endpoint", PEPPOL, [drop(f"{U_SELLER}/cbc:EndpointID")], {"PEPPOL-EN16931-R020"}),
    ("Peppol line starts before the invoice period", PEPPOL,
     [put(f"{U_LINE}/cac:InvoicePeriod/cbc:StartDate", "2018-08-31")], {"PEPPOL-EN16931-R110"}),
    ("Peppol line ends after the invoice period", PEPPOL,
     [put(f"{U_LINE}/cac:InvoicePeriod/cbc:EndDate", "2018-10-01")], {"PEPPOL-EN16931-R111"}),
    ("Peppol tax currency without its total", PEPPOL, [add(".", "cbc:TaxCurrencyCode", "EUR")],
     {"BR-53", "PEPPOL-EN16931-R054"}),
    ("Peppol tax currency equal to the invoice's", PEPPOL, [add(".", "cbc:TaxCurrencyCode", "DKK")],
     {"PEPPOL-EN16931-R005", "PEPPOL-EN16931-R054"}),
    ("Peppol document allowance off its percentage", PEPPOL,
     [add(".", "cac:AllowanceCharge/cbc:ChargeIndicator", "false"),
      add("cac:AllowanceCharge", "cbc:AllowanceChargeReason", "discount"),
      add("cac:AllowanceCharge", "cbc:MultiplierFactorNumeric", "5"),
      add("cac:AllowanceCharge", "cbc:Amount", "10.00", currencyID="DKK"),
      add("cac:AllowanceCharge", "cbc:BaseAmount", "100.00", currencyID="DKK"),
      add("cac:AllowanceCharge", "cac:TaxCategory/cbc:ID", "S"),
      add("cac:AllowanceCharge/cac:TaxCategory", "cbc:Percent", "25")],
     {"PEPPOL-EN16931-R040", "BR-CO-11", "BR-S-08"}),
    ("Peppol allowance indicator neither true nor false", PEPPOL,
     [add(".", "cac:AllowanceCharge/cbc:ChargeIndicator", "no"),
      add("cac:AllowanceCharge", "cbc:AllowanceChargeReason", "discount"),
      add("cac:AllowanceCharge", "cbc:Amount", "0.00", currencyID="DKK"),
      add("cac:AllowanceCharge", "cac:TaxCategory/cbc:ID", "S"),
      add("cac:AllowanceCharge/cac:TaxCategory", "cbc:Percent", "25")],
     {"PEPPOL-EN16931-R043"}),
    ("Peppol document allowance with percentage but no base", PEPPOL,
     [add(".", "cac:AllowanceCharge/cbc:ChargeIndicator", "false"),
      add("cac:AllowanceCharge", "cbc:AllowanceChargeReason", "discount"),
      add("cac:AllowanceCharge", "cbc:MultiplierFactorNumeric", "5"),
      add("cac:AllowanceCharge", "cbc:Amount", "0.00", currencyID="DKK"),
      add("cac:AllowanceCharge", "cac:TaxCategory/cbc:ID", "S"),
      add("cac:AllowanceCharge/cac:TaxCategory", "cbc:Percent", "25")],
     {"PEPPOL-EN16931-R041"}),
    ("Peppol direct debit without mandate", PEPPOL, [add(".", "cac:PaymentMeans/cbc:PaymentMeansCode", "59")],
     {"PEPPOL-EN16931-R061"}),
    ("Peppol document allowance with base but no percentage", PEPPOL,
     [add(".", "cac:AllowanceCharge/cbc:ChargeIndicator", "false"),
      add("cac:AllowanceCharge", "cbc:AllowanceChargeReason", "discount"),
      add("cac:AllowanceCharge", "cbc:Amount", "0.00", currencyID="DKK"),
      add("cac:AllowanceCharge", "cbc:BaseAmount", "100.00", currencyID="DKK"),
      add("cac:AllowanceCharge", "cac:TaxCategory/cbc:ID", "S"),
      add("cac:AllowanceCharge/cac:TaxCategory", "cbc:Percent", "25")],
     {"PEPPOL-EN16931-R042"}),
]

# Without Debian's iso-codes the checker knows currencies by their form only.
if CURRENCIES is not None:
    CASES.append(("currency of three capitals that ISO 4217 doesn't have", X_CII,
                  [put(f"{SETTLEMENT}/ram:InvoiceCurrencyCode", "EUX"),
                   set_attribute(f"{SUMS}/ram:TaxTotalAmount", "currencyID", "EUX")], {"BR-CL-04"}))


def rules_of(problems):
    return {rule for rule, _ in problems}


class Examples(unittest.TestCase):
    def test_every_valid_example_passes_its_formats_rules_and_schema(self):
        for pattern, fmt in VALID:
            files = examples(pattern)
            self.assertTrue(files, f"no example matches {pattern}")
            for path in files:
                with self.subTest(example=path.name, format=fmt):
                    problems = einvoice_rules.check_file(path, fmt)
                    problems += einvoice_rules.schema_problems(path, fmt, SHARED)
                    self.assertEqual(problems, [])

    def test_each_rule_fails_on_the_mutation_that_breaks_it_and_no_other(self):
        for what, (name, fmt), steps, expected in CASES:
            with self.subTest(what):
                root = ET.parse(EXAMPLES / name).getroot()
                for step in steps:
                    step(root)
                problems = einvoice_rules.check_tree(root, fmt)
                self.assertEqual(rules_of(problems), expected, problems)
                self.assertTrue(all(message for _, message in problems))


# What both readings of one XRechnung business case must agree on; the pairs differ elsewhere by
# design (an order reference, a seller identifier or an address left out of one of them).
HEADER = ["bt1", "bt2", "bt3", "bt5", "bt6", "bt9", "bt10", "bt20", "bt24", "bt72", "bt73", "bt74", "bt80",
          "bt106", "bt109", "bt110", "bt111", "bt112", "bt115"]
ZERO_WHEN_ABSENT = ["bt107", "bt108", "bt113", "bt114"]
LINE_TERMS = ["bt126", "bt129", "bt130", "bt131", "bt146", "bt147", "bt148", "bt149", "bt150", "bt151", "bt152",
              "bt153", "bt134", "bt135"]


def comparable(inv):
    return {
        "header": {term: getattr(inv, term) for term in HEADER},
        "zero when absent": {term: getattr(inv, term) or 0 for term in ZERO_WHEN_ABSENT},
        "lines": [{term: getattr(line, term) for term in LINE_TERMS} for line in inv.lines],
        "line allowances": [[(a.amount, a.reason, a.code) for a in line.allowances + line.charges]
                            for line in inv.lines],
        "document allowances": [(a.charge, a.amount, a.category, a.rate) for a in inv.allowances_charges],
        "breakdown": [(b.bt116, b.bt117, b.bt118, b.bt119, b.bt121) for b in inv.breakdown],
        "payment": [vars(m) for m in inv.payment_means],
        "parties": [(p.name, p.address.country, p.endpoint, p.endpoint_scheme) for p in (inv.seller, inv.buyer)],
        "buyer VAT": inv.buyer.vat_id,
        "contact": vars(inv.seller.contact),
    }


class Reader(unittest.TestCase):
    def test_the_cii_and_ubl_copy_of_each_business_case_read_alike(self):
        pairs = examples("xrechnung/*_uncefact.xml")
        self.assertTrue(pairs, "no XRechnung business case found")
        for cii in pairs:
            ubl = cii.with_name(cii.name.replace("_uncefact", "_ubl"))
            with self.subTest(case=cii.name):
                self.assertEqual(comparable(read(cii)), comparable(read(ubl)))


class CommandLine(unittest.TestCase):
    def run_cli(self, *args):
        done = subprocess.run([sys.executable, str(HERE / "einvoice_rules.py"), *map(str, args)],
                              capture_output=True, text=True)
        return done.returncode, done.stdout

    def test_reports_each_broken_rule_with_its_id_and_exits_non_zero(self):
        name, fmt = X_CII
        code, out = self.run_cli("--format", fmt, EXAMPLES / name)
        self.assertEqual((code, out), (0, ""))
        for prefix, uri in NS.items():
            ET.register_namespace(prefix, uri)
        tree = ET.parse(EXAMPLES / name)
        shift(LINE_NET, "1.00")(tree.getroot())
        with tempfile.TemporaryDirectory() as tmp:
            broken = pathlib.Path(tmp) / "broken.xml"
            tree.write(broken, encoding="utf-8", xml_declaration=True)
            code, out = self.run_cli("--format", fmt, broken)
            self.assertEqual(code, 1)
            self.assertRegex(out, r"(?m)^BR-CO-10: sum of line net amounts \(BT-106\) is 314\.86, "
                                  r"the lines add up to 315\.86$")

            add(SELLER, "ram:Nickname", "not in the schema")(tree.getroot())
            tree.write(broken, encoding="utf-8", xml_declaration=True)
            code, out = self.run_cli("--format", fmt, "--schema", broken)
            self.assertEqual(code, 1)
            self.assertRegex(out, r"(?m)^XSD: .*Nickname")


if __name__ == "__main__":
    unittest.main()
