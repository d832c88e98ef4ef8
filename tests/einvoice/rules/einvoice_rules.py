#!/usr/bin/env python3
"""Checks e-invoices against the EN 16931, XRechnung 3.0 and Peppol BIS 3.0 business rules a small
business's invoice can meet, reading the file independently of the program that wrote it.

  einvoice_rules.py --format {en16931,facturx,xrechnung-cii,xrechnung-ubl,peppol} [--schema] FILE...

Prints each broken rule as "RULE-ID: what is wrong (values)" and exits 1 when any rule is broken.
"""

import argparse
from collections import namedtuple
from decimal import Decimal, ROUND_FLOOR
import pathlib
import re
import subprocess
import sys
import xml.etree.ElementTree as ET

sys.dont_write_bytecode = True  # no cache left in the source tree
sys.path.insert(0, str(pathlib.Path(__file__).parent))
from einvoice_reader import ReadError, read, read_root  # noqa: E402  (beside this file)

SHARED = pathlib.Path(__file__).resolve().parents[3] / ".." / "shared" / "einvoice"
FORMATS = {
    "en16931": None,
    "facturx": "cii",
    "xrechnung-cii": "cii",
    "xrechnung-ubl": "ubl",
    "peppol": "ubl",
}
SCHEMAS = {
    "cii": "xsd/cii-d16b/CrossIndustryInvoice_100pD16B.xsd",
    "facturx": "xsd/facturx-1.07.3/en16931/Factur-X_1.07.3_EN16931.xsd",
    "ubl": "xsd/ubl-2.1/maindoc/UBL-Invoice-2.1.xsd",
}
XRECHNUNG_ID = "urn:cen.eu:en16931:2017#compliant#urn:xeinkauf.de:kosit:xrechnung_3.0"
XRECHNUNG_IDS = (XRECHNUNG_ID, XRECHNUNG_ID + "#conformant#urn:xeinkauf.de:kosit:extension:xrechnung_3.0")
PEPPOL_ID = "urn:cen.eu:en16931:2017#compliant#urn:fdc:peppol.eu:2017:poacc:billing:3.0"
ZERO = Decimal(0)


def round2(value):
    """XPath round(): halves go up, towards positive infinity, as the official rule files compute."""
    return (value * 100 + Decimal("0.5")).to_integral_value(ROUND_FLOOR) / 100


def same(a, b):
    return a is not None and b is not None and a == b


def dsum(values):
    return sum((v for v in values if v is not None), ZERO)


def filled(value):
    return value is not None and str(value).strip() != ""


# ---- EN 16931 core ----

def presence(inv):
    seller, buyer = inv.seller, inv.buyer
    checks = [
        ("BR-01", inv.bt24, "the specification identifier (BT-24) is missing"),
        ("BR-02", inv.bt1, "the invoice number (BT-1) is missing"),
        ("BR-03", inv.bt2, "the issue date (BT-2) is missing"),
        ("BR-04", inv.bt3, "the invoice type code (BT-3) is missing"),
        ("BR-05", inv.bt5, "the invoice currency code (BT-5) is missing"),
        ("BR-06", seller and seller.name, "the seller name (BT-27) is missing"),
        ("BR-07", buyer and buyer.name, "the buyer name (BT-44) is missing"),
        ("BR-08", seller and seller.address, "the seller postal address (BG-5) is missing"),
        ("BR-09", seller and seller.address and seller.address.country, "the seller country code (BT-40) is missing"),
        ("BR-10", buyer and buyer.address, "the buyer postal address (BG-8) is missing"),
        ("BR-11", buyer and buyer.address and buyer.address.country, "the buyer country code (BT-55) is missing"),
        ("BR-12", inv.bt106, "the sum of line net amounts (BT-106) is missing"),
        ("BR-13", inv.bt109, "the total without VAT (BT-109) is missing"),
        ("BR-14", inv.bt112, "the total with VAT (BT-112) is missing"),
        ("BR-15", inv.bt115, "the amount due (BT-115) is missing"),
        ("BR-16", inv.lines, "the invoice has no line"),
    ]
    for rule, value, message in checks:
        if not value and value != ZERO:
            yield rule, message
    for party_, who, rule in ((seller, "seller", "BR-62"), (buyer, "buyer", "BR-63")):
        if party_ and party_.endpoint and not party_.endpoint_scheme:
            yield rule, f"the {who} electronic address {party_.endpoint!r} has no scheme identifier"
    for who, value in (("seller", seller and seller.vat_id), ("buyer", buyer and buyer.vat_id),
                       ("seller tax representative", inv.bt63)):
        if value and not re.match(r"[A-Z]{2}", value):
            yield "BR-CO-09", f"the {who} VAT identifier {value!r} does not start with a country prefix"
    if inv.deliver_to_address and not inv.deliver_to_address.country:
        yield "BR-57", "the deliver-to address (BG-15) has no country code (BT-80)"
    if inv.bt6 and inv.bt111 is None:
        yield "BR-53", f"a VAT accounting currency ({inv.bt6}) is given but no VAT total in it (BT-111)"


def line_rules(inv):
    for n, line in enumerate(inv.lines, 1):
        where = f"line {line.bt126 or n}"
        for rule, value, what in (("BR-21", line.bt126, "identifier (BT-126)"),
                                  ("BR-22", line.bt129, "quantity (BT-129)"),
                                  ("BR-23", line.bt130, "unit of measure (BT-130)"),
                                  ("BR-24", line.bt131, "net amount (BT-131)"),
                                  ("BR-25", line.bt153, "item name (BT-153)"),
                                  ("BR-26", line.bt146, "net price (BT-146)"),
                                  ("BR-CO-04", line.bt151, "VAT category (BT-151)")):
            if value is None:
                yield rule, f"{where} has no {what}"
        if line.bt146 is not None and line.bt146 < 0:
            yield "BR-27", f"{where} has a negative net price ({line.bt146})"
        if line.bt148 is not None and line.bt148 < 0:
            yield "BR-28", f"{where} has a negative gross price ({line.bt148})"
        if line.bt134 and line.bt135 and line.bt135 < line.bt134:
            yield "BR-30", f"{where} period ends ({line.bt135}) before it starts ({line.bt134})"
        if line.has_period and not (line.bt134 or line.bt135):
            yield "BR-CO-20", f"{where} has a period with neither start nor end date"
        for ac in line.allowances + line.charges:
            kind, amount_rule, reason_rule = (("charge", "BR-43", "BR-44") if ac.charge
                                              else ("allowance", "BR-41", "BR-42"))
            if ac.amount is None:
                yield amount_rule, f"{where} has a {kind} without an amount"
            if not (ac.reason or ac.code):
                yield reason_rule, f"{where} has a {kind} without a reason or reason code"


def document_allowance_charge_rules(inv):
    for ac in inv.allowances_charges:
        kind, rules = (("charge", ("BR-36", "BR-37", "BR-38")) if ac.charge
                       else ("allowance", ("BR-31", "BR-32", "BR-33")))
        if ac.amount is None:
            yield rules[0], f"a document {kind} has no amount"
        if not ac.category:
            yield rules[1], f"a document {kind} of {ac.amount} has no VAT category"
        if not (ac.reason or ac.code):
            yield rules[2], f"a document {kind} of {ac.amount} has no reason or reason code"


def total_rules(inv):
    lines = round2(dsum(l.bt131 for l in inv.lines))
    if inv.bt106 is not None and inv.bt106 != lines:
        yield "BR-CO-10", f"sum of line net amounts (BT-106) is {inv.bt106}, the lines add up to {lines}"
    allowances = dsum(a.amount for a in inv.allowances_charges if not a.charge)
    charges = dsum(a.amount for a in inv.allowances_charges if a.charge)
    if (inv.bt107 if inv.bt107 is not None else ZERO) != round2(allowances):
        yield "BR-CO-11", f"sum of allowances (BT-107) is {inv.bt107}, the allowances add up to {round2(allowances)}"
    if (inv.bt108 if inv.bt108 is not None else ZERO) != round2(charges):
        yield "BR-CO-12", f"sum of charges (BT-108) is {inv.bt108}, the charges add up to {round2(charges)}"
    if inv.bt109 is not None and inv.bt106 is not None:
        expected = round2(inv.bt106 - (inv.bt107 or ZERO) + (inv.bt108 or ZERO))
        if inv.bt109 != expected:
            yield "BR-CO-13", f"total without VAT (BT-109) is {inv.bt109}, BT-106 − BT-107 + BT-108 is {expected}"
    tax = round2(dsum(b.bt117 for b in inv.breakdown))
    if (inv.bt110 if inv.bt110 is not None else ZERO) != tax:
        yield "BR-CO-14", f"total VAT (BT-110) is {inv.bt110}, the category taxes add up to {tax}"
    if inv.bt112 is not None and inv.bt109 is not None:
        expected = round2(inv.bt109 + (inv.bt110 or ZERO))
        if inv.bt112 != expected:
            yield "BR-CO-15", f"total with VAT (BT-112) is {inv.bt112}, BT-109 + BT-110 is {expected}"
    if inv.bt115 is not None and inv.bt112 is not None:
        expected = round2(inv.bt112 - (inv.bt113 or ZERO) + (inv.bt114 or ZERO))
        if inv.bt115 != expected:
            yield "BR-CO-16", f"amount due (BT-115) is {inv.bt115}, BT-112 − BT-113 + BT-114 is {expected}"
    if inv.bt115 is not None and inv.bt115 > 0 and not (inv.bt9 or inv.bt20):
        yield "BR-CO-25", (f"amount due {inv.bt115} is positive but neither a due date (BT-9) "
                           "nor payment terms (BT-20) is given")
    seller = inv.seller
    if seller and not (seller.ids or seller.legal_id or seller.vat_id):
        yield "BR-CO-26", "the seller has no identifier (BT-29), legal registration (BT-30) or VAT identifier (BT-31)"
    if not inv.breakdown:
        yield "BR-CO-18", "the invoice has no VAT breakdown (BG-23)"
    if inv.has_period and not (inv.bt73 or inv.bt74):
        yield "BR-CO-19", "the invoicing period has neither start nor end date"
    if inv.bt73 and inv.bt74 and inv.bt74 < inv.bt73:
        yield "BR-29", f"the invoicing period ends ({inv.bt74}) before it starts ({inv.bt73})"


def breakdown_presence(inv):
    for b in inv.breakdown:
        where = f"VAT breakdown {b.bt118} {b.bt119 if b.bt119 is not None else ''}".rstrip()
        if b.bt116 is None:
            yield "BR-45", f"{where} has no taxable amount (BT-116)"
        if b.bt117 is None:
            yield "BR-46", f"{where} has no tax amount (BT-117)"
        if not b.bt118:
            yield "BR-47", "a VAT breakdown has no category code (BT-118)"
        if b.bt119 is None and b.bt118 != "O":
            yield "BR-48", f"{where} has no rate (BT-119)"


def payment_rules(inv):
    for means in inv.payment_means:
        if not means.bt81:
            yield "BR-49", "a payment instruction has no payment means code (BT-81)"
        if means.credit_transfer and not means.bt84:
            yield "BR-50", "a credit transfer (BG-17) has no payment account identifier (BT-84)"
        if means.bt81 in ("30", "58") and not means.bt84:
            yield "BR-61", f"payment means {means.bt81} is a credit transfer but no account (BT-84) is given"


# ---- VAT categories ----

NAMES = {"S": "Standard rated", "Z": "Zero rated", "E": "Exempt", "AE": "Reverse charge",
         "K": "Intra-community supply", "G": "Export outside the EU", "O": "Not subject to VAT"}
PREFIX = {"S": "BR-S", "Z": "BR-Z", "E": "BR-E", "AE": "BR-AE", "K": "BR-IC", "G": "BR-G", "O": "BR-O"}


def key_rate(rate):
    return None if rate is None else rate.normalize()


Use = namedtuple("Use", "kind where category rate net")


def uses(inv):
    """Every line, document allowance and charge with its VAT category, rate and signed net amount."""
    for line in inv.lines:
        yield Use("line", f"line {line.bt126}", line.bt151, line.bt152, line.bt131 or ZERO)
    for ac in inv.allowances_charges:
        kind = "charge" if ac.charge else "allowance"
        net = (ac.amount or ZERO) * (1 if ac.charge else -1)
        yield Use(kind, f"document {kind} {ac.amount}", ac.category, ac.rate, net)


def seller_vat(inv, with_tax_reg):
    s = inv.seller
    return bool(inv.bt63 or (s and (s.vat_id or (with_tax_reg and s.tax_reg_id))))


def category_rules(inv):
    used = list(uses(inv))
    kinds = {"line": 0, "allowance": 1, "charge": 2}
    for category, prefix in PREFIX.items():
        mine = [u for u in used if u.category == category]
        rows = [b for b in inv.breakdown if b.bt118 == category]
        if mine and not rows:
            yield f"{prefix}-01", (f"{NAMES[category]} ({category}) is used but the VAT breakdown "
                                   f"has no {category} entry")
        if category != "S" and len(rows) > 1:
            yield f"{prefix}-01", f"the VAT breakdown has {len(rows)} {category} entries, one is allowed"
        for use in mine:
            digit, where, rate = kinds[use.kind], use.where, use.rate
            yield from party_requirement(inv, category, prefix, 2 + digit, where)
            if category == "S" and not (rate is not None and rate > 0):
                yield f"{prefix}-{5 + digit:02d}", f"{where} is {category} but its VAT rate is {rate}, not above 0"
            elif category == "O" and rate is not None:
                yield f"{prefix}-{5 + digit:02d}", f"{where} is O but carries a VAT rate ({rate})"
            elif category not in ("S", "O") and rate != 0:
                yield f"{prefix}-{5 + digit:02d}", f"{where} is {category} but its VAT rate is {rate}, not 0"
        for b in rows:
            # only S may have several rates; the others have one entry that takes every use
            expected = round2(dsum(u.net for u in mine if category != "S" or key_rate(u.rate) == key_rate(b.bt119)))
            if b.bt116 is not None and b.bt116 != expected:
                yield f"{prefix}-08", (f"{category} {b.bt119} taxable amount is {b.bt116}, the lines, allowances "
                                       f"and charges of that category and rate add up to {expected}")
            yield from tax_amount(category, prefix, b)
            reason = b.bt120 or b.bt121
            if category in ("S", "Z") and reason:
                yield f"{prefix}-10", f"the {category} breakdown has an exemption reason ({reason}), which it may not"
            elif category not in ("S", "Z") and not reason:
                yield f"{prefix}-10", f"the {category} breakdown has no exemption reason text (BT-120) or code (BT-121)"
        if category == "S":
            for rate in {key_rate(u.rate) for u in mine} - {key_rate(b.bt119) for b in rows}:
                if rows:
                    yield "BR-S-08", f"S at rate {rate} is used but has no VAT breakdown entry"
    yield from not_subject_rules(inv, used)
    yield from intra_community_rules(inv)


def party_requirement(inv, category, prefix, number, where):
    rule = f"{prefix}-{number:02d}"
    buyer = inv.buyer
    if category in ("S", "Z", "E") and not seller_vat(inv, with_tax_reg=True):
        yield rule, (f"{where} is {category} but the seller has no VAT identifier, tax registration "
                     "or tax representative")
    elif category in ("AE", "K", "G") and not seller_vat(inv, with_tax_reg=category == "AE"):
        yield rule, f"{where} is {category} but the seller has no VAT identifier or tax representative VAT identifier"
    if category == "AE" and not (buyer and (buyer.vat_id or buyer.legal_id)):
        yield rule, f"{where} is AE but the buyer has no VAT identifier (BT-48) or legal registration (BT-47)"
    if category == "K" and not (buyer and buyer.vat_id):
        yield rule, f"{where} is K but the buyer has no VAT identifier (BT-48)"
    if category == "O" and (inv.bt63 or (inv.seller and inv.seller.vat_id) or (buyer and buyer.vat_id)):
        yield rule, (f"{where} is O (not subject to VAT) but the invoice carries a seller, representative "
                     "or buyer VAT identifier")


def tax_amount(category, prefix, b):
    if b.bt117 is None or b.bt116 is None:
        return
    if category == "S":
        if b.bt119 is None:
            return
        expected = round2(abs(b.bt116) * b.bt119 / 100)
        if not (abs(b.bt117) - 1 < expected < abs(b.bt117) + 1):
            yield f"{prefix}-09", (f"S {b.bt119}% tax is {b.bt117}, taxable {b.bt116} × rate gives {expected}; "
                                   "the difference must stay under 1.00")
    elif b.bt117 != 0:
        yield f"{prefix}-09", f"the {category} breakdown's tax amount is {b.bt117}, it must be 0"


def not_subject_rules(inv, used):
    if not any(b.bt118 == "O" for b in inv.breakdown):
        return
    others = sorted({b.bt118 for b in inv.breakdown if b.bt118 != "O"})
    if others:
        yield "BR-O-11", ("an invoice with category O may have no other breakdown categories "
                          f"(found {', '.join(others)})")
    for use in used:
        if use.category != "O":
            rule = {"line": "BR-O-12", "allowance": "BR-O-13", "charge": "BR-O-14"}[use.kind]
            yield rule, f"{use.where} is {use.category} in an invoice with category O"


def intra_community_rules(inv):
    if not any(b.bt118 == "K" for b in inv.breakdown):
        return
    if not (inv.bt72 or inv.has_period):
        yield "BR-IC-11", ("an intra-community supply needs the actual delivery date (BT-72) "
                           "or the invoicing period (BG-14)")
    if not inv.bt80:
        yield "BR-IC-12", "an intra-community supply needs the deliver-to country code (BT-80)"


# ---- code lists (form) ----

def code_list_rules(inv):
    for currency in sorted({c for c in [inv.bt5, inv.bt6] + inv.currencies_used if c}):
        if not re.fullmatch(r"[A-Z]{3}", currency):
            yield "BR-CL-04", f"currency code {currency!r} is not an ISO 4217 alphabetic code"
    addresses = [("seller", inv.seller and inv.seller.address), ("buyer", inv.buyer and inv.buyer.address),
                 ("deliver-to", inv.deliver_to_address)]
    for who, address in addresses:
        if address and address.country and not re.fullmatch(r"[A-Z]{2}", address.country):
            yield "BR-CL-14", f"{who} country code {address.country!r} is not an ISO 3166-1 alpha-2 code"
    for line in inv.lines:
        for unit in (line.bt130, line.bt150):
            if unit and not re.fullmatch(r"[A-Z0-9]{2,3}", unit):
                yield "BR-CL-23", f"line {line.bt126} unit code {unit!r} is not a UN/ECE Rec. 20/21 code"
    for who, party_ in (("seller", inv.seller), ("buyer", inv.buyer)):
        scheme = party_ and party_.endpoint_scheme
        if scheme and not re.fullmatch(r"\d{4}|EM|AN|AQ|AS|AU", scheme):
            yield "BR-CL-25", f"{who} electronic address scheme {scheme!r} is not an EAS code"
    for b in inv.breakdown:
        if b.bt118 and b.bt118 not in ("S", "Z", "E", "AE", "K", "G", "O", "L", "M", "B"):
            yield "BR-CL-17", f"VAT category {b.bt118!r} is not a UNTDID 5305 code EN 16931 allows"


DOCUMENT_DECIMALS = {"BR-DEC-09": "bt106", "BR-DEC-10": "bt107", "BR-DEC-11": "bt108", "BR-DEC-12": "bt109",
                     "BR-DEC-13": "bt110", "BR-DEC-14": "bt112", "BR-DEC-15": "bt111", "BR-DEC-16": "bt113",
                     "BR-DEC-17": "bt114", "BR-DEC-18": "bt115"}


def decimal_rules(inv):
    """Amounts carry at most two decimals, as written (a trailing zero counts)."""
    def too_many(value):
        return value is not None and -value.as_tuple().exponent > 2

    amounts = [(rule, term.upper().replace("BT", "BT-"), getattr(inv, term))
               for rule, term in DOCUMENT_DECIMALS.items()]
    for ac in inv.allowances_charges:
        rules = ("BR-DEC-05", "BR-DEC-06") if ac.charge else ("BR-DEC-01", "BR-DEC-02")
        amounts += [(rules[0], "document allowance/charge amount", ac.amount),
                    (rules[1], "document allowance/charge base", ac.base)]
    for b in inv.breakdown:
        amounts += [("BR-DEC-19", f"{b.bt118} taxable amount (BT-116)", b.bt116),
                    ("BR-DEC-20", f"{b.bt118} tax amount (BT-117)", b.bt117)]
    for line in inv.lines:
        amounts.append(("BR-DEC-23", f"line {line.bt126} net amount (BT-131)", line.bt131))
        for ac in line.allowances + line.charges:
            rules = ("BR-DEC-27", "BR-DEC-28") if ac.charge else ("BR-DEC-24", "BR-DEC-25")
            amounts += [(rules[0], f"line {line.bt126} allowance/charge amount", ac.amount),
                        (rules[1], f"line {line.bt126} allowance/charge base", ac.base)]
    for rule, what, value in amounts:
        if too_many(value):
            yield rule, f"{what} is {value}, with more than two decimals"


def en16931(inv):
    for family in (presence, line_rules, document_allowance_charge_rules, total_rules, breakdown_presence,
                   payment_rules, category_rules, code_list_rules, decimal_rules):
        yield from family(inv)


# ---- XRechnung 3.0 ----

def iban_ok(value):
    iban = re.sub(r"\s", "", value or "")
    if not re.fullmatch(r"[A-Z]{2}[0-9]{2}[A-Za-z0-9]{0,30}", iban):
        return False
    digits = "".join(str(int(c, 36)) for c in (iban[4:] + iban[:4]).upper())
    return int(digits) % 97 == 1


def xrechnung(inv):
    seller, buyer = inv.seller, inv.buyer
    contact = seller.contact if seller else None
    s_addr = seller.address if seller else None
    b_addr = buyer.address if buyer else None
    if inv.bt24 not in XRECHNUNG_IDS:
        yield "BR-DE-21", f"the specification identifier is {inv.bt24!r}, not {XRECHNUNG_ID!r}"
    if not inv.payment_means:
        yield "BR-DE-1", "payment instructions (BG-16) are missing"
    if contact is None:
        yield "BR-DE-2", "the seller contact (BG-6) is missing"
    if s_addr and not s_addr.city:
        yield "BR-DE-3", "the seller city (BT-37) is missing"
    if s_addr and not s_addr.postcode:
        yield "BR-DE-4", "the seller post code (BT-38) is missing"
    if contact is not None:
        if not contact.name:
            yield "BR-DE-5", "the seller contact point (BT-41) is missing"
        if not contact.phone:
            yield "BR-DE-6", "the seller contact telephone (BT-42) is missing"
        elif not re.fullmatch(r".*([0-9].*){3,}.*", contact.phone):
            yield "BR-DE-27", f"the seller telephone {contact.phone!r} has fewer than three digits"
        if not contact.email:
            yield "BR-DE-7", "the seller contact e-mail (BT-43) is missing"
        elif not re.fullmatch(r"[^@\s]+@([^@.\s]+\.)+[^@.\s]+", contact.email):
            yield "BR-DE-28", f"the seller e-mail {contact.email!r} is not a plain address"
    if b_addr and not b_addr.city:
        yield "BR-DE-8", "the buyer city (BT-52) is missing"
    if b_addr and not b_addr.postcode:
        yield "BR-DE-9", "the buyer post code (BT-53) is missing"
    deliver = inv.deliver_to_address
    if deliver and not deliver.city:
        yield "BR-DE-10", "the deliver-to city (BT-77) is missing"
    if deliver and not deliver.postcode:
        yield "BR-DE-11", "the deliver-to post code (BT-78) is missing"
    for b in inv.breakdown:
        if b.bt119 is None:
            yield "BR-DE-14", f"the {b.bt118} VAT breakdown has no rate (BT-119)"
    if not filled(inv.bt10):
        yield "BR-DE-15", "the buyer reference (BT-10) is missing"
    vat_categories = {"S", "Z", "E", "AE", "K", "G", "L", "M"}
    if any(u.category in vat_categories for u in uses(inv)) and not seller_vat(inv, with_tax_reg=True):
        yield "BR-DE-16", ("VAT categories are used but the seller has no VAT identifier, tax number "
                           "or tax representative")
    if inv.bt3 not in ("326", "380", "384", "389", "381", "875", "876", "877"):
        yield "BR-DE-17", f"invoice type code {inv.bt3!r} is not one XRechnung accepts"
    yield from xrechnung_payment(inv)
    yield from cash_discount_terms(inv.bt20_raw)
    if not (seller and seller.endpoint):
        yield "XRECHNUNG-BT-34", "the seller electronic address (BT-34) is required in XRechnung 3.0"
    if not (buyer and buyer.endpoint):
        yield "XRECHNUNG-BT-49", "the buyer electronic address (BT-49) is required in XRechnung 3.0"


SKONTO = re.compile(r"#(SKONTO)#TAGE=([0-9]+#PROZENT=[0-9]+\.[0-9]{2})(#BASISBETRAG=-?[0-9]+\.[0-9]{2})?#")


def cash_discount_terms(terms):
    """Payment-terms lines that start with # are machine-read cash discounts and end with a line break."""
    for line in terms.splitlines():
        if line.strip().startswith("#") and not SKONTO.fullmatch(" ".join(line.split())):
            yield "BR-DE-18", f"payment terms line {line.strip()!r} is not #SKONTO#TAGE=n#PROZENT=n.nn#"
    pieces = re.split(r"#.+#", terms)
    if len(pieces) > 1 and not re.match(r"[ \t\r]*\n", pieces[-1]):
        yield "BR-DE-18", "the last cash discount line in the payment terms is not followed by a line break"


def xrechnung_payment(inv):
    for means in inv.payment_means:
        code = means.bt81
        if code == "58" and not iban_ok(means.bt84):
            yield "BR-DE-19", f"payment account {means.bt84!r} is not a valid IBAN for SEPA credit transfer"
        if code in ("30", "58"):
            if not means.credit_transfer:
                yield "BR-DE-23-a", f"payment means {code} is a credit transfer but BG-17 is missing"
            if means.card or means.direct_debit:
                yield "BR-DE-23-b", f"payment means {code} is a credit transfer but carries card or direct debit data"
        if code in ("48", "54", "55"):
            if not means.card:
                yield "BR-DE-24-a", f"payment means {code} is a card payment but BG-18 is missing"
            if means.credit_transfer or means.direct_debit:
                yield "BR-DE-24-b", f"payment means {code} is a card payment but carries account or direct debit data"
        if code == "59":
            if not iban_ok(means.bt91):
                yield "BR-DE-20", f"debited account {means.bt91!r} is not a valid IBAN"
            if not (means.direct_debit or means.mandate):
                yield "BR-DE-25-a", "payment means 59 is a direct debit but BG-19 is missing"
            if means.credit_transfer or means.card:
                yield "BR-DE-25-b", "payment means 59 is a direct debit but carries account or card data"


# ---- Peppol BIS Billing 3.0 ----

def peppol(inv, root):
    ns = {"cac": "urn:oasis:names:specification:ubl:schema:xsd:CommonAggregateComponents-2",
          "cbc": "urn:oasis:names:specification:ubl:schema:xsd:CommonBasicComponents-2"}
    if not inv.bt23:
        yield "PEPPOL-EN16931-R001", "the business process (ProfileID, BT-23) is missing"
    elif not re.fullmatch(r"urn:fdc:peppol\.eu:2017:poacc:billing:[0-9]{2}:1\.0", inv.bt23):
        yield "PEPPOL-EN16931-R007", f"business process {inv.bt23!r} is not urn:fdc:peppol.eu:2017:poacc:billing:NN:1.0"
    notes = root.findall("cbc:Note", ns)
    if len(notes) > 1:
        yield "PEPPOL-EN16931-R002", f"the invoice has {len(notes)} notes, at most one is allowed"
    for node in root.iter():
        if len(node) == 0 and not (node.text or "").strip():
            yield "PEPPOL-EN16931-R008", f"the element {node.tag.split('}')[-1]} is empty"
    if not (inv.bt10 or inv.bt13):
        yield "PEPPOL-EN16931-R003", "neither a buyer reference (BT-10) nor an order reference (BT-13) is given"
    if not (inv.bt24 or "").startswith(PEPPOL_ID):
        yield "PEPPOL-EN16931-R004", f"the specification identifier is {inv.bt24!r}, not {PEPPOL_ID!r}"
    if inv.bt6 and inv.bt6 == inv.bt5:
        yield "PEPPOL-EN16931-R005", f"the VAT accounting currency equals the invoice currency ({inv.bt5})"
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
    for node in root.findall("cac:AllowanceCharge", ns) + root.findall("cac:InvoiceLine/cac:AllowanceCharge", ns):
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


# ---- running ----

def check_tree(root, fmt):
    """Broken rules of one parsed invoice in one format, as (rule id, message)."""
    inv = read_root(root)
    syntax = FORMATS[fmt]
    if syntax and inv.syntax != syntax:
        return [("SYNTAX", f"{fmt} is written in {syntax.upper()}, this file is {inv.syntax.upper()}")]
    problems = list(en16931(inv))
    if fmt.startswith("xrechnung"):
        problems += xrechnung(inv)
    if fmt == "peppol":
        problems += peppol(inv, root)
    return problems


def check_file(path, fmt):
    try:
        return check_tree(ET.parse(path).getroot(), fmt)
    except (ET.ParseError, ReadError) as error:
        return [("READ", str(error))]


def schema_problems(path, fmt, shared):
    try:
        syntax = "facturx" if fmt == "facturx" else FORMATS[fmt] or read(path).syntax
    except ReadError as error:
        return [("XSD", f"no schema chosen: {error}")]
    xsd = pathlib.Path(shared) / SCHEMAS[syntax]
    if not xsd.exists():
        return [("XSD", f"the schema {xsd} is not there")]
    done = subprocess.run(["xmllint", "--noout", "--schema", str(xsd), str(path)], capture_output=True, text=True)
    if done.returncode == 0:
        return []
    return [("XSD", line) for line in done.stderr.splitlines() if line and not line.endswith(" validates")]


def main(argv=None):
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--format", required=True, choices=sorted(FORMATS))
    parser.add_argument("--schema", action="store_true", help="also validate against the format's XSD")
    parser.add_argument("--shared", default=str(SHARED), help="folder holding the official schemas")
    parser.add_argument("files", nargs="+")
    args = parser.parse_args(argv)
    broken = False
    for path in args.files:
        problems = check_file(path, args.format)
        if args.schema:
            problems += schema_problems(path, args.format, args.shared)
        for rule, message in problems:
            prefix = f"{path}: " if len(args.files) > 1 else ""
            print(f"{prefix}{rule}: {message}")
        broken = broken or bool(problems)
    return 1 if broken else 0


if __name__ == "__main__":
    sys.exit(main())
