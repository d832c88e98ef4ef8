"""Independent figures for the decimal comparison test.

Reads lines "A B" and prints, space separated, the canonical text of:
A, B, A+B, A-B, A*B, A/B to 16 places (or "-" when B is zero), A rounded
to 2, 0 and -1 places, and the order of A and B (-1, 0 or 1). Rounding is
halves away from zero.
"""
import sys
from decimal import (MAX_EMAX, MIN_EMIN, ROUND_DOWN, ROUND_HALF_UP, Context, Decimal, Inexact,
                     InvalidOperation)

PREC = 5000
# Sums, differences and products must come out exact: any rounding raises.
exact = Context(prec=PREC, rounding=ROUND_HALF_UP, Emax=MAX_EMAX, Emin=MIN_EMIN,
                traps=[Inexact, InvalidOperation])
# The quotient is truncated far beyond the 17th place, so the later half-up
# quantize sees the true side of every half and never rounds twice.
truncating = Context(prec=PREC, rounding=ROUND_DOWN, Emax=MAX_EMAX, Emin=MIN_EMIN,
                     traps=[InvalidOperation])
rounding = Context(prec=PREC, rounding=ROUND_HALF_UP, Emax=MAX_EMAX, Emin=MIN_EMIN,
                   traps=[InvalidOperation])


def canon(d):
    if d.is_zero():
        return "0"
    return format(d.normalize(exact), "f")


def round_to(d, places):
    return rounding.quantize(d, Decimal(1).scaleb(-places))


def main():
    out = []
    for line in sys.stdin:
        line = line.strip()
        if not line:
            continue
        a_text, b_text = line.split()
        a = exact.create_decimal(a_text)
        b = exact.create_decimal(b_text)
        row = [canon(a), canon(b), canon(exact.add(a, b)), canon(exact.subtract(a, b)),
               canon(exact.multiply(a, b))]
        if b.is_zero():
            row.append("-")
        else:
            row.append(canon(round_to(truncating.divide(a, b), 16)))
        for places in (2, 0, -1):
            row.append(canon(round_to(a, places)))
        row.append(str(int(a.compare(b))))
        out.append(" ".join(row))
    sys.stdout.write("\n".join(out) + "\n")


if __name__ == "__main__":
    main()
