"""XRechnung 3.0 rules (BR-DE-…) and its electronic address requirement."""

import re

from rules_en16931 import filled, seller_vat, uses

XRECHNUNG_ID = "urn:cen.eu:en16931:2017#compliant#urn:xeinkauf.de:kosit:xrechnung_3.0"
XRECHNUNG_IDS = (XRECHNUNG_ID, XRECHNUNG_ID + "#conformant#urn:xeinkauf.de:kosit:extension:xrechnung_3.0")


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
        yield "BR-DE-21", f"the guideline identifier is {inv.bt24!r}, not {XRECHNUNG_ID!r}"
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
