// Display and input helpers shared by every screen. Display follows the
// regional settings; the stored forms never change.

const STORED_DATE = /^(\d{4})-(\d{2})-(\d{2})$/;

/** Rewrites a stored YYYY-MM-DD date in the chosen date format. */
export function formatDate(date: string, dateFormat: string | undefined): string {
  const m = STORED_DATE.exec(date);
  if (!m) return date;
  const [, y, mo, d] = m;
  if (dateFormat === "DD/MM/YYYY") return `${d}/${mo}/${y}`;
  if (dateFormat === "MM/DD/YYYY") return `${mo}/${d}/${y}`;
  return date;
}

const US = new Intl.NumberFormat("en-US", {
  minimumFractionDigits: 2,
  maximumFractionDigits: 2,
  useGrouping: true,
});

/** Two decimals with grouping, written in the chosen number format. */
export function formatMoney(amount: string | number, numberFormat: string | undefined): string {
  const value = typeof amount === "number" ? amount : Number(amount);
  if (!Number.isFinite(value) || (typeof amount === "string" && amount.trim() === "")) {
    return String(amount);
  }
  const us = US.format(value);
  if (numberFormat === "1.234,56") return us.replace(/[,.]/g, (c) => (c === "," ? "." : ","));
  if (numberFormat === "1 234,56") return us.replace(/[,.]/g, (c) => (c === "," ? " " : ","));
  return us;
}

/** The currency code, a space and the formatted amount: "USD 1,250.00". */
export function formatAmount(currency: string, amount: string | number, numberFormat: string | undefined): string {
  return `${currency} ${formatMoney(amount, numberFormat)}`;
}

/**
 * Reads a whole number typed as text: an optional minus sign and digits,
 * small enough to be held exactly. Anything else is null.
 */
export function parseWholeNumber(text: string): number | null {
  const t = text.trim();
  if (!/^-?\d+$/.test(t)) return null;
  const n = Number(t);
  if (!Number.isSafeInteger(n)) return null;
  return n === 0 ? 0 : n; // no negative zero
}

/** "a", "a and b", "a, b and c". */
export function joinLabels(labels: string[]): string {
  if (labels.length <= 1) return labels.join("");
  return `${labels.slice(0, -1).join(", ")} and ${labels[labels.length - 1]}`;
}

/**
 * The first invoice number a numbering setup would issue, or null while the
 * next number or padding are not usable.
 */
export function numberingPreview(prefix: string, next: string, padding: string): string | null {
  const n = parseWholeNumber(next);
  const p = parseWholeNumber(padding);
  if (n === null || p === null || n < 1 || p < 1 || p > 10) return null;
  return prefix + String(n).padStart(p, "0");
}
