"""Independent invoice figures for the totals comparison test.

Reads a JSON list of line sets, each a list of [quantity, unit price,
discount %, tax rate %] texts, and writes a JSON list with, per set, either
{"error": message} for the first rule the set breaks, or the rounded figures
of every line, the invoice sums and the status a new "sent" invoice ends in.
Rounding is halves away from zero (ROUND_HALF_UP in this module).
"""
import json
import sys
from decimal import (MAX_EMAX, MIN_EMIN, ROUND_DOWN, ROUND_HALF_UP, Context, Decimal, Inexact,
                     InvalidOperation)

# Every figure here has well under 200 digits and dividing by 100 is exact;
# the Inexact trap would catch a value that needed more.
PREC = 200
exact = Context(prec=PREC, rounding=ROUND_HALF_UP, Emax=MAX_EMAX, Emin=MIN_EMIN,
                traps=[Inexact, InvalidOperation])
# Truncated far past the 17th place, then rounded once: no double rounding.
truncating = Context(prec=PREC, rounding=ROUND_DOWN, Emax=MAX_EMAX, Emin=MIN_EMIN,
                     traps=[InvalidOperation])
rounding = Context(prec=PREC, rounding=ROUND_HALF_UP, Emax=MAX_EMAX, Emin=MIN_EMIN,
                   traps=[InvalidOperation])

LIMIT = Decimal("999999999999.99")
HUNDRED = Decimal(100)


def canon(d):
    if d.is_zero():
        return "0"
    return format(d.normalize(exact), "f")


def round_to(d, places):
    return rounding.quantize(d, Decimal(1).scaleb(-places))


def divide(a, b):
    return round_to(truncating.divide(a, b), 16)


def read(text):
    text = text.strip()
    return exact.create_decimal(text if text else "0")


def figures(q, p, d, r):
    factor = divide(exact.subtract(HUNDRED, d), HUNDRED)
    subtotal = round_to(exact.multiply(exact.multiply(q, p), factor), 2)
    tax = round_to(divide(exact.multiply(subtotal, r), HUNDRED), 2)
    return subtotal, tax, exact.add(subtotal, tax)


def too_precise(d):
    """More than 40 digits from the first non-zero one in plain notation, or
    more than 12 places after the point (trailing zeros not counted)."""
    if d.is_zero():
        return False
    _, digits, exponent = d.normalize(exact).as_tuple()
    return len(digits) + max(exponent, 0) > 40 or -exponent > 12


def check(lines):
    total = Decimal(0)
    for n, texts in enumerate(lines, start=1):
        q, p, d, r = (read(t) for t in texts)
        digits = "line %d: %s has too many digits — at most 40 significant digits and 12 decimal places"
        if abs(q) > LIMIT:
            return "line %d: quantity is too large" % n
        if too_precise(q):
            return digits % (n, "quantity")
        if abs(p) > LIMIT:
            return "line %d: unit price is too large" % n
        if too_precise(p):
            return digits % (n, "unit price")
        if d < 0 or d > HUNDRED:
            return "line %d: discount must be between 0 and 100" % n
        if too_precise(d):
            return digits % (n, "discount")
        if r < 0 or r > HUNDRED:
            return "line %d: tax rate must be between 0 and 100" % n
        if too_precise(r):
            return digits % (n, "tax rate")
        line_total = figures(q, p, d, r)[2]
        if abs(line_total) > LIMIT:
            return "line %d: line total can't be more than 999999999999.99" % n
        total = exact.add(total, line_total)
    if abs(total) > LIMIT:
        return ("invoice total can't be more than 999999999999.99 — split it across several "
                "invoices")
    return None


def main():
    out = []
    for lines in json.load(sys.stdin):
        error = check(lines)
        if error:
            out.append({"error": error})
            continue
        rows = []
        sums = [Decimal(0)] * 3
        for texts in lines:
            row = figures(*(read(t) for t in texts))
            rows.append([canon(v) for v in row])
            sums = [exact.add(a, b) for a, b in zip(sums, row)]
        out.append({
            "lines": rows,
            "subtotal": canon(sums[0]),
            "taxTotal": canon(sums[1]),
            "total": canon(sums[2]),
            "status": "paid" if sums[2] <= 0 else "sent",
        })
    json.dump(out, sys.stdout, ensure_ascii=False)


if __name__ == "__main__":
    main()
