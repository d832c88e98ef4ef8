"""EN 16931 business rules: presence, sums and totals, VAT categories, code-list forms, decimals."""

from collections import namedtuple
from decimal import Decimal, ROUND_FLOOR
import re

from code_lists import CURRENCIES, DOCUMENT_TYPES, EAS, VATEX

ZERO = Decimal(0)


def round2(value):
    """XPath round(): halves go up, towards positive infinity, as the official rule files compute."""
    return (value * 100 + Decimal("0.5")).to_integral_value(ROUND_FLOOR) / 100


def dsum(values):
    return sum((v for v in values if v is not None), ZERO)


def filled(value):
    return value is not None and str(value).strip() != ""


# ---- EN 16931 core ----

def presence(inv):
    seller, buyer = inv.seller, inv.buyer
    checks = [
        ("BR-01", inv.bt24, "the guideline identifier (BT-24) is missing"),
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
    for reference in inv.preceding:
        if not reference.bt25:
            yield "BR-55", "a preceding invoice reference (BG-3) has no invoice number (BT-25)"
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
    # The official UBL rules ask this of an Invoice only: on a CreditNote the amount is owed to the buyer.
    owed_by_buyer = inv.document == "Invoice"
    if owed_by_buyer and inv.bt115 is not None and inv.bt115 > 0 and not (inv.bt9 or inv.bt20):
        yield "BR-CO-25", (f"amount due {inv.bt115} is positive but neither a due date (BT-9) "
                           "nor payment terms (BT-20) is given")
    seller = inv.seller
    if seller and not (seller.ids or seller.legal_id or seller.vat_id):
        yield "BR-CO-26", "the seller has no identifier (BT-29), legal registration (BT-30) or VAT identifier (BT-31)"
    if not inv.breakdown:
        yield "BR-CO-18", "the invoice has no VAT breakdown (BG-23)"
    yield from category_tax_rule(inv)
    if inv.has_period and not (inv.bt73 or inv.bt74):
        yield "BR-CO-19", "the invoicing period has neither start nor end date"
    if inv.bt73 and inv.bt74 and inv.bt74 < inv.bt73:
        yield "BR-29", f"the invoicing period ends ({inv.bt74}) before it starts ({inv.bt73})"


def xpath_round(value):
    return (value + Decimal("0.5")).to_integral_value(ROUND_FLOOR)


def category_tax_rule(inv):
    """BR-CO-17 as the official rule files test it, for every category: on magnitudes, within 1.00,
    and a rate that rounds to 0 (or none) with a tax that rounds to 0."""
    for b in inv.breakdown:
        if b.bt117 is None or b.bt116 is None:
            continue
        if b.bt119 is None or xpath_round(b.bt119) == 0:
            if xpath_round(b.bt117) != 0:
                yield "BR-CO-17", f"the {b.bt118} breakdown at rate {b.bt119} has tax {b.bt117}, it must round to 0"
            continue
        expected = round2(abs(b.bt116) * b.bt119 / 100)
        if not (abs(b.bt117) - 1 < expected < abs(b.bt117) + 1):
            yield "BR-CO-17", (f"the {b.bt118} {b.bt119}% tax is {b.bt117}, taxable {b.bt116} × rate gives "
                               f"{expected}; the difference must stay under 1.00")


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

def known_currency(code):
    return bool(re.fullmatch(r"[A-Z]{3}", code)) and (CURRENCIES is None or code in CURRENCIES)


def code_list_rules(inv):
    if inv.bt3 and inv.bt3 not in DOCUMENT_TYPES:
        yield "BR-CL-01", f"document type code {inv.bt3!r} is not an invoice or credit note code of UNTDID 1001"
    for currency in sorted({c for c in [inv.bt5] + inv.currencies_used if c}):
        if not known_currency(currency):
            yield "BR-CL-04", f"currency code {currency!r} is not an ISO 4217 alphabetic code"
    if inv.bt6 and not known_currency(inv.bt6):
        yield "BR-CL-05", f"VAT accounting currency code {inv.bt6!r} is not an ISO 4217 alphabetic code"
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
        if scheme and scheme not in EAS:
            yield "BR-CL-25", f"{who} electronic address scheme {scheme!r} is not an EAS code"
    for b in inv.breakdown:
        if b.bt118 and b.bt118 not in ("S", "Z", "E", "AE", "K", "G", "O", "L", "M", "B"):
            yield "BR-CL-17", f"VAT category {b.bt118!r} is not a UNTDID 5305 code EN 16931 allows"
        if b.bt121 and b.bt121.strip().upper() not in VATEX:
            yield "BR-CL-22", f"the {b.bt118} exemption reason code {b.bt121!r} is not on the VATEX list"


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
