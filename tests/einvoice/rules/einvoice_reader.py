"""Reads a CII (D16B) or UBL 2.1 invoice or credit note into one neutral model named by EN 16931 business terms.

Written apart from the program's writer so that tests check its files against a second reading.
Amounts and quantities are Decimal; absent values are None; texts are stripped.
"""

from decimal import Decimal, InvalidOperation
from types import SimpleNamespace
import xml.etree.ElementTree as ET

NS = {
    "rsm": "urn:un:unece:uncefact:data:standard:CrossIndustryInvoice:100",
    "ram": "urn:un:unece:uncefact:data:standard:ReusableAggregateBusinessInformationEntity:100",
    "udt": "urn:un:unece:uncefact:data:standard:UnqualifiedDataType:100",
    "qdt": "urn:un:unece:uncefact:data:standard:QualifiedDataType:100",
    "inv": "urn:oasis:names:specification:ubl:schema:xsd:Invoice-2",
    "cn": "urn:oasis:names:specification:ubl:schema:xsd:CreditNote-2",
    "cac": "urn:oasis:names:specification:ubl:schema:xsd:CommonAggregateComponents-2",
    "cbc": "urn:oasis:names:specification:ubl:schema:xsd:CommonBasicComponents-2",
}
CII_ROOT = "{%s}CrossIndustryInvoice" % NS["rsm"]
UBL_ROOT = "{%s}Invoice" % NS["inv"]
UBL_CREDIT_ROOT = "{%s}CreditNote" % NS["cn"]


class ReadError(Exception):
    pass


def text(node, path):
    found = node.find(path, NS) if node is not None else None
    if found is None or found.text is None:
        return None
    value = found.text.strip()
    return value or None


def raw_text(node, path):
    """Unstripped, for the cash discount lines whose line breaks count."""
    found = node.find(path, NS) if node is not None else None
    return "" if found is None else found.text or ""


def attr(node, path, name):
    found = node.find(path, NS) if node is not None else None
    return None if found is None else found.get(name)


def number(node, path):
    value = text(node, path)
    if value is None:
        return None
    try:
        return Decimal(value)
    except InvalidOperation:
        raise ReadError(f"{path} holds {value!r}, which is not a number")


def cii_date(node, path):
    """CII dates are 102-format digits (YYYYMMDD); the model keeps ISO form like UBL."""
    value = text(node, path)
    if value and len(value) == 8 and value.isdigit():
        return f"{value[:4]}-{value[4:6]}-{value[6:]}"
    return value


def record(**fields):
    return SimpleNamespace(**fields)


def empty_invoice(syntax):
    """Every field the rules read, so a rule never meets a missing attribute."""
    return record(
        syntax=syntax,
        document="Invoice",  # UBL's root: Invoice or CreditNote; CII has one root for both
        preceding=[],  # BG-3, each with bt25 and bt26
        bt1=None, bt2=None, bt3=None, bt5=None, bt6=None, bt9=None, bt10=None, bt13=None,
        bt20=None, bt20_raw="", bt23=None, bt24=None, bt72=None, bt73=None, bt74=None, bt80=None,
        deliver_to_address=None,
        seller=None, buyer=None, bt63=None,
        payment_means=[], lines=[], allowances_charges=[], breakdown=[],
        bt106=None, bt107=None, bt108=None, bt109=None, bt110=None, bt111=None,
        bt112=None, bt113=None, bt114=None, bt115=None,
        tax_totals=[],  # (amount, currency, carries breakdown) as written, for the Peppol count rules
        bt111_currency=None,
        currencies_used=[],
    )


def party(name=None, ids=(), legal_id=None, vat_id=None, tax_reg_id=None, address=None,
          endpoint=None, endpoint_scheme=None, contact=None):
    """Seller (BT-27 name, BT-29 ids, BT-30 legal, BT-31 VAT, BT-32 tax reg., BG-5, BT-34, BG-6)
    and buyer (BT-44, BT-46, BT-47, BT-48, BG-8, BT-49, BG-9) share one shape."""
    return record(name=name, ids=list(ids), legal_id=legal_id, vat_id=vat_id, tax_reg_id=tax_reg_id,
                  address=address, endpoint=endpoint, endpoint_scheme=endpoint_scheme, contact=contact)


# Document totals but the VAT total, which each syntax carries per currency.
CII_TOTALS = {"bt106": "ram:LineTotalAmount", "bt107": "ram:AllowanceTotalAmount", "bt108": "ram:ChargeTotalAmount",
              "bt109": "ram:TaxBasisTotalAmount", "bt112": "ram:GrandTotalAmount",
              "bt113": "ram:TotalPrepaidAmount", "bt114": "ram:RoundingAmount", "bt115": "ram:DuePayableAmount"}
UBL_TOTALS = {"bt106": "cbc:LineExtensionAmount", "bt107": "cbc:AllowanceTotalAmount",
              "bt108": "cbc:ChargeTotalAmount", "bt109": "cbc:TaxExclusiveAmount",
              "bt112": "cbc:TaxInclusiveAmount", "bt113": "cbc:PrepaidAmount",
              "bt114": "cbc:PayableRoundingAmount", "bt115": "cbc:PayableAmount"}


def read_totals(inv, node, names):
    for term, path in names.items():
        setattr(inv, term, number(node, path))


def add_tax_total(inv, amount, currency, with_breakdown):
    """BT-110 is the VAT total in the invoice currency, BT-111 the one in the VAT accounting currency."""
    inv.tax_totals.append((amount, currency, with_breakdown))
    if currency == inv.bt5 and inv.bt110 is None:
        inv.bt110 = amount
    if inv.bt6 and currency == inv.bt6 and inv.bt111 is None:
        inv.bt111, inv.bt111_currency = amount, currency


def read(path):
    try:
        root = ET.parse(path).getroot()
    except ET.ParseError as error:
        raise ReadError(f"{path} is not well-formed XML: {error}")
    return read_root(root)


def read_root(root):
    if root.tag == CII_ROOT:
        return read_cii(root)
    if root.tag in (UBL_ROOT, UBL_CREDIT_ROOT):
        return read_ubl(root)
    raise ReadError(f"the root element {root.tag} is neither a CII nor a UBL Invoice or CreditNote")


# ---- CII ----

def cii_address(node):
    if node is None:
        return None
    return record(line1=text(node, "ram:LineOne"), line2=text(node, "ram:LineTwo"),
                  city=text(node, "ram:CityName"), postcode=text(node, "ram:PostcodeCode"),
                  subdivision=text(node, "ram:CountrySubDivisionName"), country=text(node, "ram:CountryID"))


def cii_party(node):
    if node is None:
        return None
    ids = [(e.text.strip(), e.get("schemeID")) for e in node.findall("ram:ID", NS) + node.findall("ram:GlobalID", NS)
           if e.text and e.text.strip()]
    taxes = {e.get("schemeID"): (e.text or "").strip() or None
             for e in node.findall("ram:SpecifiedTaxRegistration/ram:ID", NS)}
    contact = node.find("ram:DefinedTradeContact", NS)
    if contact is not None:
        contact = record(name=text(contact, "ram:PersonName") or text(contact, "ram:DepartmentName"),
                         phone=text(contact, "ram:TelephoneUniversalCommunication/ram:CompleteNumber"),
                         email=text(contact, "ram:EmailURIUniversalCommunication/ram:URIID"))
    return party(name=text(node, "ram:Name"), ids=ids, legal_id=text(node, "ram:SpecifiedLegalOrganization/ram:ID"),
                 vat_id=taxes.get("VA"), tax_reg_id=taxes.get("FC"),
                 address=cii_address(node.find("ram:PostalTradeAddress", NS)),
                 endpoint=text(node, "ram:URIUniversalCommunication/ram:URIID"),
                 endpoint_scheme=attr(node, "ram:URIUniversalCommunication/ram:URIID", "schemeID"), contact=contact)


def cii_allowance_charge(node):
    return record(charge=text(node, "ram:ChargeIndicator/udt:Indicator") == "true",
                  indicator=text(node, "ram:ChargeIndicator/udt:Indicator"),
                  amount=number(node, "ram:ActualAmount"), base=number(node, "ram:BasisAmount"),
                  percent=number(node, "ram:CalculationPercent"),
                  category=text(node, "ram:CategoryTradeTax/ram:CategoryCode"),
                  rate=number(node, "ram:CategoryTradeTax/ram:RateApplicablePercent"),
                  reason=text(node, "ram:Reason"), code=text(node, "ram:ReasonCode"))


def cii_line(node):
    agreement = node.find("ram:SpecifiedLineTradeAgreement", NS)
    settlement = node.find("ram:SpecifiedLineTradeSettlement", NS)
    gross = agreement.find("ram:GrossPriceProductTradePrice", NS) if agreement is not None else None
    net = agreement.find("ram:NetPriceProductTradePrice", NS) if agreement is not None else None
    price_discounts = [cii_allowance_charge(e) for e in
                       (gross.findall("ram:AppliedTradeAllowanceCharge", NS) if gross is not None else [])]
    acs = [cii_allowance_charge(e) for e in
           (settlement.findall("ram:SpecifiedTradeAllowanceCharge", NS) if settlement is not None else [])]
    quantity = "ram:SpecifiedLineTradeDelivery/ram:BilledQuantity"
    return record(
        bt126=text(node, "ram:AssociatedDocumentLineDocument/ram:LineID"),
        bt129=number(node, quantity), bt130=attr(node, quantity, "unitCode"),
        bt131=number(settlement, "ram:SpecifiedTradeSettlementLineMonetarySummation/ram:LineTotalAmount"),
        bt146=number(net, "ram:ChargeAmount"), bt148=number(gross, "ram:ChargeAmount"),
        bt147=sum((d.amount or 0 for d in price_discounts), Decimal(0)) if price_discounts else None,
        price_discounts=price_discounts,
        bt149=number(net, "ram:BasisQuantity") if number(net, "ram:BasisQuantity") is not None
        else number(gross, "ram:BasisQuantity"),
        bt150=attr(net, "ram:BasisQuantity", "unitCode") or attr(gross, "ram:BasisQuantity", "unitCode"),
        bt151=text(settlement, "ram:ApplicableTradeTax/ram:CategoryCode"),
        bt152=number(settlement, "ram:ApplicableTradeTax/ram:RateApplicablePercent"),
        bt153=text(node, "ram:SpecifiedTradeProduct/ram:Name"),
        bt134=cii_date(settlement, "ram:BillingSpecifiedPeriod/ram:StartDateTime/udt:DateTimeString"),
        bt135=cii_date(settlement, "ram:BillingSpecifiedPeriod/ram:EndDateTime/udt:DateTimeString"),
        has_period=settlement is not None and settlement.find("ram:BillingSpecifiedPeriod", NS) is not None,
        allowances=[a for a in acs if not a.charge], charges=[a for a in acs if a.charge],
    )


def cii_payment_means(node):
    return record(bt81=text(node, "ram:TypeCode"),
                  bt84=text(node, "ram:PayeePartyCreditorFinancialAccount/ram:IBANID")
                  or text(node, "ram:PayeePartyCreditorFinancialAccount/ram:ProprietaryID"),
                  credit_transfer=node.find("ram:PayeePartyCreditorFinancialAccount", NS) is not None,
                  card=node.find("ram:ApplicableTradeSettlementFinancialCard", NS) is not None,
                  bt91=text(node, "ram:PayerPartyDebtorFinancialAccount/ram:IBANID"),
                  direct_debit=node.find("ram:PayerPartyDebtorFinancialAccount", NS) is not None,
                  mandate=None)


def read_cii(root):
    inv = empty_invoice("cii")
    context = root.find("rsm:ExchangedDocumentContext", NS)
    inv.bt23 = text(context, "ram:BusinessProcessSpecifiedDocumentContextParameter/ram:ID")
    inv.bt24 = text(context, "ram:GuidelineSpecifiedDocumentContextParameter/ram:ID")
    document = root.find("rsm:ExchangedDocument", NS)
    inv.bt1 = text(document, "ram:ID")
    inv.bt3 = text(document, "ram:TypeCode")
    inv.bt2 = cii_date(document, "ram:IssueDateTime/udt:DateTimeString")
    trade = root.find("rsm:SupplyChainTradeTransaction", NS)
    if trade is None:
        raise ReadError("the CII file has no SupplyChainTradeTransaction")
    inv.lines = [cii_line(e) for e in trade.findall("ram:IncludedSupplyChainTradeLineItem", NS)]

    agreement = trade.find("ram:ApplicableHeaderTradeAgreement", NS)
    inv.bt10 = text(agreement, "ram:BuyerReference")
    inv.bt13 = text(agreement, "ram:BuyerOrderReferencedDocument/ram:IssuerAssignedID")
    inv.seller = cii_party(agreement.find("ram:SellerTradeParty", NS) if agreement is not None else None)
    inv.buyer = cii_party(agreement.find("ram:BuyerTradeParty", NS) if agreement is not None else None)
    inv.bt63 = text(agreement, "ram:SellerTaxRepresentativeTradeParty/ram:SpecifiedTaxRegistration/ram:ID")

    delivery = trade.find("ram:ApplicableHeaderTradeDelivery", NS)
    inv.deliver_to_address = cii_address(delivery.find("ram:ShipToTradeParty/ram:PostalTradeAddress", NS)
                                         if delivery is not None else None)
    inv.bt80 = inv.deliver_to_address.country if inv.deliver_to_address else None
    inv.bt72 = cii_date(delivery, "ram:ActualDeliverySupplyChainEvent/ram:OccurrenceDateTime/udt:DateTimeString")

    settlement = trade.find("ram:ApplicableHeaderTradeSettlement", NS)
    if settlement is None:
        raise ReadError("the CII file has no ApplicableHeaderTradeSettlement")
    inv.bt5 = text(settlement, "ram:InvoiceCurrencyCode")
    inv.bt6 = text(settlement, "ram:TaxCurrencyCode")
    inv.payment_means = [cii_payment_means(e)
                         for e in settlement.findall("ram:SpecifiedTradeSettlementPaymentMeans", NS)]
    for tax in settlement.findall("ram:ApplicableTradeTax", NS):
        inv.breakdown.append(record(
            bt116=number(tax, "ram:BasisAmount"), bt117=number(tax, "ram:CalculatedAmount"),
            bt118=text(tax, "ram:CategoryCode"), bt119=number(tax, "ram:RateApplicablePercent"),
            bt120=text(tax, "ram:ExemptionReason"), bt121=text(tax, "ram:ExemptionReasonCode")))
    period = settlement.find("ram:BillingSpecifiedPeriod", NS)
    inv.has_period = period is not None
    inv.bt73 = cii_date(period, "ram:StartDateTime/udt:DateTimeString")
    inv.bt74 = cii_date(period, "ram:EndDateTime/udt:DateTimeString")
    inv.allowances_charges = [cii_allowance_charge(e)
                              for e in settlement.findall("ram:SpecifiedTradeAllowanceCharge", NS)]
    terms = settlement.find("ram:SpecifiedTradePaymentTerms", NS)
    inv.bt20 = text(terms, "ram:Description")
    inv.bt20_raw = raw_text(terms, "ram:Description")
    inv.bt9 = cii_date(terms, "ram:DueDateDateTime/udt:DateTimeString")
    mandate = text(terms, "ram:DirectDebitMandateID")
    for means in inv.payment_means:
        means.mandate = mandate

    inv.preceding = [record(bt25=text(ref, "ram:IssuerAssignedID"),
                            bt26=cii_date(ref, "ram:FormattedIssueDateTime/qdt:DateTimeString"))
                     for ref in settlement.findall("ram:InvoiceReferencedDocument", NS)]

    sums = settlement.find("ram:SpecifiedTradeSettlementHeaderMonetarySummation", NS)
    read_totals(inv, sums, CII_TOTALS)
    for total in (sums.findall("ram:TaxTotalAmount", NS) if sums is not None else []):
        currency = total.get("currencyID") or inv.bt5
        add_tax_total(inv, Decimal(total.text.strip()), currency, currency == inv.bt5)
    inv.currencies_used = [e.get("currencyID") for e in root.iter() if e.get("currencyID")]
    return inv


# ---- UBL ----

def ubl_address(node):
    if node is None:
        return None
    return record(line1=text(node, "cbc:StreetName"), line2=text(node, "cbc:AdditionalStreetName"),
                  city=text(node, "cbc:CityName"), postcode=text(node, "cbc:PostalZone"),
                  subdivision=text(node, "cbc:CountrySubentity"),
                  country=text(node, "cac:Country/cbc:IdentificationCode"))


def ubl_party(node):
    if node is None:
        return None
    # a SEPA-scheme identification is the creditor id (BT-90), not a party identifier
    ids = [(e.text.strip(), e.get("schemeID")) for e in node.findall("cac:PartyIdentification/cbc:ID", NS)
           if e.text and e.text.strip() and e.get("schemeID") != "SEPA"]
    vat_id = tax_reg_id = None
    for scheme in node.findall("cac:PartyTaxScheme", NS):
        if text(scheme, "cac:TaxScheme/cbc:ID") == "VAT":
            vat_id = text(scheme, "cbc:CompanyID")
        else:
            tax_reg_id = text(scheme, "cbc:CompanyID")
    contact = node.find("cac:Contact", NS)
    if contact is not None:
        contact = record(name=text(contact, "cbc:Name"), phone=text(contact, "cbc:Telephone"),
                         email=text(contact, "cbc:ElectronicMail"))
    return party(name=text(node, "cac:PartyLegalEntity/cbc:RegistrationName"), ids=ids,
                 legal_id=text(node, "cac:PartyLegalEntity/cbc:CompanyID"), vat_id=vat_id, tax_reg_id=tax_reg_id,
                 address=ubl_address(node.find("cac:PostalAddress", NS)), endpoint=text(node, "cbc:EndpointID"),
                 endpoint_scheme=attr(node, "cbc:EndpointID", "schemeID"), contact=contact)


def ubl_allowance_charge(node):
    return record(charge=text(node, "cbc:ChargeIndicator") == "true", indicator=text(node, "cbc:ChargeIndicator"),
                  amount=number(node, "cbc:Amount"), base=number(node, "cbc:BaseAmount"),
                  percent=number(node, "cbc:MultiplierFactorNumeric"),
                  category=text(node, "cac:TaxCategory/cbc:ID"), rate=number(node, "cac:TaxCategory/cbc:Percent"),
                  reason=text(node, "cbc:AllowanceChargeReason"), code=text(node, "cbc:AllowanceChargeReasonCode"))


def ubl_line(node, quantity):
    price = node.find("cac:Price", NS)
    price_discounts = [ubl_allowance_charge(e) for e in
                       (price.findall("cac:AllowanceCharge", NS) if price is not None else [])]
    acs = [ubl_allowance_charge(e) for e in node.findall("cac:AllowanceCharge", NS)]
    gross = next((d.base for d in price_discounts if d.base is not None), None)
    return record(
        bt126=text(node, "cbc:ID"),
        bt129=number(node, quantity), bt130=attr(node, quantity, "unitCode"),
        bt131=number(node, "cbc:LineExtensionAmount"),
        bt146=number(price, "cbc:PriceAmount"), bt148=gross,
        bt147=sum((d.amount or 0 for d in price_discounts), Decimal(0)) if price_discounts else None,
        price_discounts=price_discounts,
        bt149=number(price, "cbc:BaseQuantity"), bt150=attr(price, "cbc:BaseQuantity", "unitCode"),
        bt151=text(node, "cac:Item/cac:ClassifiedTaxCategory/cbc:ID"),
        bt152=number(node, "cac:Item/cac:ClassifiedTaxCategory/cbc:Percent"),
        bt153=text(node, "cac:Item/cbc:Name"),
        bt134=text(node, "cac:InvoicePeriod/cbc:StartDate"), bt135=text(node, "cac:InvoicePeriod/cbc:EndDate"),
        has_period=node.find("cac:InvoicePeriod", NS) is not None,
        allowances=[a for a in acs if not a.charge], charges=[a for a in acs if a.charge],
    )


def ubl_payment_means(node):
    return record(bt81=text(node, "cbc:PaymentMeansCode"), bt84=text(node, "cac:PayeeFinancialAccount/cbc:ID"),
                  credit_transfer=node.find("cac:PayeeFinancialAccount", NS) is not None,
                  card=node.find("cac:CardAccount", NS) is not None,
                  bt91=text(node, "cac:PaymentMandate/cac:PayerFinancialAccount/cbc:ID"),
                  direct_debit=node.find("cac:PaymentMandate", NS) is not None,
                  mandate=text(node, "cac:PaymentMandate/cbc:ID"))


def read_ubl(root):
    inv = empty_invoice("ubl")
    credit = root.tag == UBL_CREDIT_ROOT
    inv.document = "CreditNote" if credit else "Invoice"
    inv.bt24 = text(root, "cbc:CustomizationID")
    inv.bt23 = text(root, "cbc:ProfileID")
    inv.bt1 = text(root, "cbc:ID")
    inv.bt2 = text(root, "cbc:IssueDate")
    # a credit note's due date stands in its payment means
    inv.bt9 = text(root, "cac:PaymentMeans/cbc:PaymentDueDate" if credit else "cbc:DueDate")
    inv.bt3 = text(root, "cbc:CreditNoteTypeCode" if credit else "cbc:InvoiceTypeCode")
    inv.bt5 = text(root, "cbc:DocumentCurrencyCode")
    inv.bt6 = text(root, "cbc:TaxCurrencyCode")
    inv.bt10 = text(root, "cbc:BuyerReference")
    inv.bt13 = text(root, "cac:OrderReference/cbc:ID")
    inv.preceding = [record(bt25=text(ref, "cbc:ID"), bt26=text(ref, "cbc:IssueDate"))
                     for ref in root.findall("cac:BillingReference/cac:InvoiceDocumentReference", NS)]
    inv.has_period = root.find("cac:InvoicePeriod", NS) is not None
    inv.bt73 = text(root, "cac:InvoicePeriod/cbc:StartDate")
    inv.bt74 = text(root, "cac:InvoicePeriod/cbc:EndDate")
    inv.seller = ubl_party(root.find("cac:AccountingSupplierParty/cac:Party", NS))
    inv.buyer = ubl_party(root.find("cac:AccountingCustomerParty/cac:Party", NS))
    inv.bt63 = text(root, "cac:TaxRepresentativeParty/cac:PartyTaxScheme/cbc:CompanyID")
    inv.bt72 = text(root, "cac:Delivery/cbc:ActualDeliveryDate")
    inv.deliver_to_address = ubl_address(root.find("cac:Delivery/cac:DeliveryLocation/cac:Address", NS))
    inv.bt80 = inv.deliver_to_address.country if inv.deliver_to_address else None
    inv.payment_means = [ubl_payment_means(e) for e in root.findall("cac:PaymentMeans", NS)]
    inv.bt20 = text(root, "cac:PaymentTerms/cbc:Note")
    inv.bt20_raw = raw_text(root, "cac:PaymentTerms/cbc:Note")
    inv.allowances_charges = [ubl_allowance_charge(e) for e in root.findall("cac:AllowanceCharge", NS)]
    for total in root.findall("cac:TaxTotal", NS):
        subtotals = total.findall("cac:TaxSubtotal", NS)
        add_tax_total(inv, number(total, "cbc:TaxAmount"), attr(total, "cbc:TaxAmount", "currencyID"),
                      bool(subtotals))
        for sub in subtotals:
            inv.breakdown.append(record(
                bt116=number(sub, "cbc:TaxableAmount"), bt117=number(sub, "cbc:TaxAmount"),
                bt118=text(sub, "cac:TaxCategory/cbc:ID"), bt119=number(sub, "cac:TaxCategory/cbc:Percent"),
                bt120=text(sub, "cac:TaxCategory/cbc:TaxExemptionReason"),
                bt121=text(sub, "cac:TaxCategory/cbc:TaxExemptionReasonCode")))
    read_totals(inv, root.find("cac:LegalMonetaryTotal", NS), UBL_TOTALS)
    if credit:
        inv.lines = [ubl_line(e, "cbc:CreditedQuantity") for e in root.findall("cac:CreditNoteLine", NS)]
    else:
        inv.lines = [ubl_line(e, "cbc:InvoicedQuantity") for e in root.findall("cac:InvoiceLine", NS)]
    inv.currencies_used = [e.get("currencyID") for e in root.iter() if e.get("currencyID")]
    return inv
