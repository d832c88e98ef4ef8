// How long typed text and how precise typed numbers may be: the backend
// holds the same numbers and messages and refuses anything beyond them, so
// the screens say so before sending.

/** Names and other one-line fields: e-mail, phone, tax id, references, prefixes, subjects, search texts. */
export const SHORT_TEXT = 200;
/** An invoice line's description; also web links and recipient lists. */
export const DESCRIPTION = 2000;
/** Notes, addresses, footers, terms and e-mail bodies. */
export const LONG_TEXT = 10000;

export const SIGNIFICANT_DIGITS = 40;
export const DECIMAL_PLACES = 12;

/** Length as the backend counts it: in code points, so a letter outside the basic plane counts once. */
export function textLength(text: string): number {
  return [...text].length;
}

/** The message when `text` is longer than `limit`, else undefined. */
export function tooLong(field: string, text: string, limit: number): string | undefined {
  // Every code point takes at least one UTF-16 unit, so short text needs no count.
  if (text.length <= limit || textLength(text) <= limit) return undefined;
  return `${field} is longer than ${limit} characters`;
}

/** Cuts text to `limit` code points, for inputs that cannot show a message (search boxes). */
export function clip(text: string, limit: number): string {
  return text.length <= limit ? text : [...text].slice(0, limit).join("");
}

const DECIMAL = /^[+-]?(\d*)(?:\.(\d*))?(?:[eE]([+-]?\d+))?$/;

/**
 * Significant digits and decimal places of a decimal as the backend writes
 * it back: plain notation without trailing fractional zeros, counted from the
 * first non-zero digit to the end (so 1e3 has four digits and 0.050 one digit
 * and two places). Undefined for text that is not a decimal, which the
 * field's own check reports.
 */
export function decimalSize(text: string): { digits: number; places: number } | undefined {
  const m = DECIMAL.exec(text.trim());
  if (!m || (m[1] === "" && (m[2] ?? "") === "")) return undefined;
  const all = m[1] + (m[2] ?? "");
  const exponent = m[3] === undefined ? 0 : Number(m[3]);
  const leading = all.length - all.replace(/^0+/, "").length;
  const significant = all.slice(leading).replace(/0+$/, "");
  if (significant === "") return { digits: 0, places: 0 };
  // Where the point falls, counted from the first significant digit.
  const point = m[1].length + exponent - leading;
  return { digits: Math.max(point, significant.length), places: Math.max(significant.length - point, 0) };
}

/** The message when a typed decimal is more precise than the backend keeps, else undefined. */
export function tooPrecise(field: string, text: string): string | undefined {
  const size = decimalSize(text);
  if (!size || (size.digits <= SIGNIFICANT_DIGITS && size.places <= DECIMAL_PLACES)) return undefined;
  return `${field} has too many digits — at most ${SIGNIFICANT_DIGITS} significant digits and ${DECIMAL_PLACES} decimal places`;
}
