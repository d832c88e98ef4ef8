"""Peppol BIS Billing 3.0 rules (PEPPOL-EN16931-R…), on the UBL tree and the read invoice."""

from decimal import Decimal
import re

from code_lists import PEPPOL_CREDIT_NOTE_TYPES, PEPPOL_EAS, PEPPOL_INVOICE_TYPES
from rules_en16931 import ZERO, dsum

PEPPOL_ID = "urn:cen.eu:en16931:2017#compliant#urn:fdc:peppol.eu:2017:poacc:billing:3.0"


def peppol(inv, root):
    ns = {"cac": "urn:oasis:names:specification:ubl:schema:xsd:CommonAggregateComponents-2",
          "cbc": "urn:oasis:names:specification:ubl:schema:xsd:CommonBasicComponents-2"}
    if not inv.bt23:
        yield "PEPPOL-EN16931-R001", "the business process (ProfileID, BT-23) is missing"
    elif not re.fullmatch(r"urn:fdc:peppol\.eu:2017:poacc:billing:[0-9]{2}:1\.0", inv.bt23):
        yield "PEPPOL-EN16931-R007", f"business process {inv.bt23!r} is not urn:fdc:peppol.eu:2017:poacc:billing:NN:1.0"
    if inv.document == "CreditNote" and inv.bt3 not in PEPPOL_CREDIT_NOTE_TYPES:
        yield "PEPPOL-EN16931-P0101", f"credit note type code {inv.bt3!r} is not one Peppol allows in a CreditNote"
    if inv.document == "Invoice" and inv.bt3 not in PEPPOL_INVOICE_TYPES:
        yield "PEPPOL-EN16931-P0100", f"invoice type code {inv.bt3!r} is not one Peppol allows in an Invoice"
    notes = root.findall("cbc:Note", ns)
    if len(notes) > 1:
        yield "PEPPOL-EN16931-R002", f"the invoice has {len(notes)} notes, at most one is allowed"
    for node in root.iter():
        if len(node) == 0 and not (node.text or "").strip():
            yield "PEPPOL-EN16931-R008", f"the element {node.tag.split('}')[-1]} is empty"
    if not (inv.bt10 or inv.bt13):
        yield "PEPPOL-EN16931-R003", "neither a buyer reference (BT-10) nor an order reference (BT-13) is given"
    if not (inv.bt24 or "").startswith(PEPPOL_ID):
        yield "PEPPOL-EN16931-R004", f"the guideline identifier is {inv.bt24!r}, not {PEPPOL_ID!r}"
    if inv.bt6 and inv.bt6 == inv.bt5:
        yield "PEPPOL-EN16931-R005", f"the VAT accounting currency equals the invoice currency ({inv.bt5})"
    for who, party_ in (("seller", inv.seller), ("buyer", inv.buyer)):
        scheme = party_ and party_.endpoint_scheme
        if scheme and scheme not in PEPPOL_EAS:
            yield "PEPPOL-EN16931-CL008", f"{who} electronic address scheme {scheme!r} is not on Peppol's EAS list"
    if not (inv.buyer and inv.buyer.endpoint):
        yield "PEPPOL-EN16931-R010", "the buyer electronic address (BT-49) is missing"
    if not (inv.seller and inv.seller.endpoint):
        yield "PEPPOL-EN16931-R020", "the seller electronic address (BT-34) is missing"
    with_breakdown = [t for t in inv.tax_totals if t[2]]
    without = [t for t in inv.tax_totals if not t[2]]
    if len(with_breakdown) != 1:
        yield "PEPPOL-EN16931-R053", f"{len(with_breakdown)} tax totals carry a breakdown, exactly one must"
    if inv.bt6 and len(without) != 1:
        yield "PEPPOL-EN16931-R054", (f"with a tax currency, {len(without)} tax totals without breakdown "
                                      "are given, one must be")
    if inv.bt110 and inv.bt111 and (inv.bt110 < 0) != (inv.bt111 < 0):
        yield "PEPPOL-EN16931-R055", (f"VAT total {inv.bt110} and VAT total in accounting currency {inv.bt111} "
                                      "differ in sign")
    line_charges = [e for tag in ("cac:InvoiceLine", "cac:CreditNoteLine")
                    for e in root.findall(f"{tag}/cac:AllowanceCharge", ns)]
    for node in root.findall("cac:AllowanceCharge", ns) + line_charges:
        yield from peppol_allowance_charge(node, ns)
    for means in inv.payment_means:
        if means.bt81 == "59" and not means.mandate:
            yield "PEPPOL-EN16931-R061", "a direct debit has no mandate reference (BT-89)"
    for line in inv.lines:
        yield from peppol_line(inv, line)


def peppol_allowance_charge(node, ns):
    def value(tag):
        found = node.find(f"cbc:{tag}", ns)
        return Decimal(found.text.strip()) if found is not None and found.text and found.text.strip() else None
    indicator = (node.findtext("cbc:ChargeIndicator", "", ns) or "").strip()
    amount, base, percent = value("Amount"), value("BaseAmount"), value("MultiplierFactorNumeric")
    if indicator not in ("true", "false"):
        yield "PEPPOL-EN16931-R043", f"ChargeIndicator is {indicator!r}, it must be true or false"
    if percent is not None and base is None:
        yield "PEPPOL-EN16931-R041", f"an allowance/charge of {amount} gives a percentage but no base amount"
    if base is not None and percent is None:
        yield "PEPPOL-EN16931-R042", f"an allowance/charge of {amount} gives a base amount but no percentage"
    if base is not None and percent is not None and abs((amount or ZERO) - base * percent / 100) > Decimal("0.02"):
        yield "PEPPOL-EN16931-R040", f"allowance/charge {amount} is not base {base} × {percent}% (within 0.02)"


def peppol_line(inv, line):
    where = f"line {line.bt126}"
    for discount in line.price_discounts:
        if discount.indicator != "false":
            yield "PEPPOL-EN16931-R044", f"{where} has a charge on price level, only allowances are allowed"
        if discount.amount is not None and discount.amount < 0:
            yield "PEPPOL-EN16931-R045", f"{where} price allowance {discount.amount} is negative"
    if line.bt148 is not None and line.bt146 is not None and line.bt146 != line.bt148 - (line.bt147 or ZERO):
        yield "PEPPOL-EN16931-R046", (f"{where} net price {line.bt146} is not gross price {line.bt148} − "
                                      f"discount {line.bt147 or ZERO}")
    if inv.bt73 and line.bt134 and line.bt134 < inv.bt73:
        yield "PEPPOL-EN16931-R110", f"{where} period starts {line.bt134}, before the invoice period ({inv.bt73})"
    if inv.bt74 and line.bt135 and line.bt135 > inv.bt74:
        yield "PEPPOL-EN16931-R111", f"{where} period ends {line.bt135}, after the invoice period ({inv.bt74})"
    base = line.bt149 if line.bt149 is not None else Decimal(1)
    if base <= 0:
        yield "PEPPOL-EN16931-R121", f"{where} base quantity {base} is not above zero"
    else:
        quantity = line.bt129 if line.bt129 is not None else Decimal(1)
        expected = (quantity * ((line.bt146 or ZERO) / base) + dsum(c.amount for c in line.charges)
                    - dsum(a.amount for a in line.allowances))
        if abs((line.bt131 or ZERO) - expected) > Decimal("0.02"):
            yield "PEPPOL-EN16931-R120", (f"{where} net amount {line.bt131} is not quantity {quantity} × net price "
                                          f"{line.bt146} / base {base} + charges − allowances = {expected:.4f}")
    if line.bt150 and line.bt150 != line.bt130:
        yield "PEPPOL-EN16931-R130", (f"{where} price base quantity unit {line.bt150} differs from "
                                      f"the quantity's {line.bt130}")
