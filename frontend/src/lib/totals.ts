// The totals preview: the backend's line arithmetic repeated on exact
// decimals, so the figures on screen are the ones the save will store.
import Decimal from "decimal.js";

// Every operation here must be exact: inputs may carry any number of digits.
const Exact = Decimal.clone({ precision: 1e9, rounding: Decimal.ROUND_HALF_UP, toExpNeg: -9e15, toExpPos: 9e15 });
type Exact = InstanceType<typeof Exact>;

const ZERO = new Exact(0);
const HUNDRED = new Exact(100);
// Dividing by 100 only moves the point: a product with 0.01 does that exactly.
const HUNDREDTH = new Exact("0.01");
const PLAIN = /^([+-]?)(\d*)(?:\.(\d*))?$/;

/** The fixed notation of a finite double with 12 decimals, never in exponent form. */
function fixed12(value: number): string {
  // toFixed switches to exponent form from 1e21 on, where every double is whole.
  if (Math.abs(value) >= 1e21) return `${BigInt(value).toString()}.000000000000`;
  return value.toFixed(12);
}

function readPlain(text: string): Exact | null {
  const m = PLAIN.exec(text);
  if (!m) return null;
  const [, sign, whole = "", fraction = ""] = m;
  if (whole === "" && fraction === "") return ZERO;
  const value = new Exact(`${whole || "0"}.${fraction || "0"}`);
  return sign === "-" ? value.negated() : value;
}

/**
 * Reads a number field as the preview does: blank is 0; a plain decimal is
 * taken exactly; anything else goes through a floating-point reading (so
 * "1e3" counts as 1000) and is 0 when that is not a finite number.
 */
export function readDecimal(text: string | undefined | null): Decimal {
  const t = (text ?? "").trim();
  if (t === "") return ZERO;
  const plain = readPlain(t);
  if (plain) return plain;
  const n = Number(t);
  if (!Number.isFinite(n)) return ZERO;
  return readPlain(fixed12(n)) ?? ZERO;
}

/** Two decimal places, halves away from zero. */
export function toCents(value: Decimal): Decimal {
  const cents = new Exact(value).toDecimalPlaces(2, Decimal.ROUND_HALF_UP);
  // No negative zero: it would be shown as "-0.00".
  return cents.isZero() ? ZERO : cents;
}

export interface LineFigures {
  quantity: string;
  unitPrice: string;
  discountPercent: string;
  taxRatePercent: string;
}

export interface LineTotals {
  subtotal: Decimal;
  tax: Decimal;
  total: Decimal;
}

export interface InvoiceTotals {
  lines: LineTotals[];
  subtotal: Decimal;
  tax: Decimal;
  total: Decimal;
}

/** One line: subtotal and tax each rounded to cents, the tax taken from the rounded subtotal. */
export function lineTotals(line: LineFigures): LineTotals {
  const quantity = readDecimal(line.quantity);
  const unitPrice = readDecimal(line.unitPrice);
  const discount = readDecimal(line.discountPercent);
  const taxRate = readDecimal(line.taxRatePercent);
  const factor = HUNDRED.minus(discount).times(HUNDREDTH);
  const subtotal = toCents(new Exact(quantity).times(unitPrice).times(factor));
  const tax = toCents(new Exact(subtotal).times(taxRate).times(HUNDREDTH));
  return { subtotal, tax, total: new Exact(subtotal).plus(tax) };
}

/** The invoice figures are sums of the rounded line figures, never rounded again. */
export function invoiceTotals(lines: readonly LineFigures[]): InvoiceTotals {
  const perLine = lines.map(lineTotals);
  let subtotal: Decimal = ZERO;
  let tax: Decimal = ZERO;
  let total: Decimal = ZERO;
  for (const l of perLine) {
    subtotal = new Exact(subtotal).plus(l.subtotal);
    tax = new Exact(tax).plus(l.tax);
    total = new Exact(total).plus(l.subtotal).plus(l.tax);
  }
  return { lines: perLine, subtotal, tax, total };
}

/** A cent-exact figure as the number the money display takes: its cents divided by 100. */
export function centsToNumber(value: Decimal): number {
  const n = Number(toCents(value).times(100).toFixed(0)) / 100;
  return n === 0 ? 0 : n;
}
