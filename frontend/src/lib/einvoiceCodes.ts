// The codes an e-invoice carries, as the editors offer them: units, VAT
// categories, exemption reasons, formats and countries. The backend checks
// every code again; these lists only decide what is offered first and how it
// is named.

export interface NamedCode {
  code: string;
  name: string;
}

/** A line's unit when none is chosen: "one", which a person reads as a piece. */
export const DEFAULT_UNIT = "C62";

/** The units offered by name; any other code of the list can be typed. */
export const UNITS: readonly NamedCode[] = [
  { code: DEFAULT_UNIT, name: "piece" },
  { code: "HUR", name: "hour" },
  { code: "DAY", name: "day" },
  { code: "WEE", name: "week" },
  { code: "MON", name: "month" },
  { code: "ANN", name: "year" },
  { code: "KGM", name: "kilogram" },
  { code: "MTR", name: "metre" },
  { code: "KMT", name: "kilometre" },
  { code: "MTK", name: "square metre" },
  { code: "LTR", name: "litre" },
  { code: "LS", name: "lump sum" },
  { code: "SET", name: "set" },
  { code: "H87", name: "piece (H87)" },
];

/** The unit as a person reads it: its name when offered, otherwise its code. */
export function unitName(code: string): string {
  const c = code.trim().toUpperCase() || DEFAULT_UNIT;
  return UNITS.find((u) => u.code === c)?.name ?? c;
}

export const VAT_CATEGORIES: readonly NamedCode[] = [
  { code: "S", name: "Standard rate" },
  { code: "Z", name: "Zero-rated" },
  { code: "E", name: "Exempt" },
  { code: "AE", name: "Reverse charge" },
  { code: "K", name: "Intra-community supply" },
  { code: "G", name: "Export outside the EU" },
  { code: "O", name: "Not subject to VAT" },
];

const NEEDS_REASON = ["E", "AE", "K", "G", "O"];

/** Exempt, reverse-charged, intra-community, export and out-of-scope lines must say why no VAT is charged. */
export function needsExemptionReason(category: string): boolean {
  return NEEDS_REASON.includes(category);
}

function isPositive(rate: string): boolean {
  const n = Number(rate.trim());
  return Number.isFinite(n) && n > 0;
}

/** The category a line is written with: the chosen one, or standard for a taxed line; '' for an untaxed line left alone. */
export function effectiveCategory(category: string, ratePercent: string): string {
  if (category !== "") return category;
  return isPositive(ratePercent) ? "S" : "";
}

export function categoryName(code: string): string {
  return VAT_CATEGORIES.find((c) => c.code === code)?.name ?? code;
}

/** The categories among the lines that need a reason, each once, in the order of the category list. */
export function categoriesNeedingReason(lines: readonly { vatCategory: string; taxRatePercent: string }[]): string[] {
  const used = new Set(lines.map((l) => effectiveCategory(l.vatCategory ?? "", l.taxRatePercent ?? "")));
  return VAT_CATEGORIES.map((c) => c.code).filter((code) => used.has(code) && needsExemptionReason(code));
}

/** Common exemption reason codes; the one that names a category is offered first for it. */
export const VATEX_CODES: readonly NamedCode[] = [
  { code: "VATEX-EU-AE", name: "Reverse charge" },
  { code: "VATEX-EU-IC", name: "Intra-community supply" },
  { code: "VATEX-EU-G", name: "Export outside the EU" },
  { code: "VATEX-EU-O", name: "Not subject to VAT" },
  { code: "VATEX-EU-79-C", name: "Exempt under article 79(c)" },
  { code: "VATEX-EU-132", name: "Exempt under article 132" },
  { code: "VATEX-EU-143", name: "Exempt under article 143" },
  { code: "VATEX-EU-148", name: "Exempt under article 148" },
  { code: "VATEX-EU-151", name: "Exempt under article 151" },
  { code: "VATEX-EU-309", name: "Exempt under article 309" },
];

const CATEGORY_VATEX: Record<string, string> = {
  AE: "VATEX-EU-AE",
  K: "VATEX-EU-IC",
  G: "VATEX-EU-G",
  O: "VATEX-EU-O",
  E: "VATEX-EU-132",
};

/** The reason codes in the order offered for a category: its own first. */
export function vatexChoices(category: string): NamedCode[] {
  const own = CATEGORY_VATEX[category];
  return [...VATEX_CODES].sort((a, b) => Number(b.code === own) - Number(a.code === own));
}

export type EInvoiceFormat = "" | "facturx" | "xrechnung-cii" | "xrechnung-ubl" | "peppol";

export const EINVOICE_FORMATS: readonly { code: EInvoiceFormat; name: string }[] = [
  { code: "", name: "None" },
  { code: "facturx", name: "Factur-X PDF" },
  { code: "xrechnung-cii", name: "XRechnung (CII)" },
  { code: "xrechnung-ubl", name: "XRechnung (UBL)" },
  { code: "peppol", name: "Peppol BIS (UBL)" },
];

/** The format offered when neither the customer nor the business chose one. */
export const FALLBACK_FORMAT: EInvoiceFormat = "facturx";

/** The electronic address schemes offered by name; any other four-digit code can be typed. */
export const ENDPOINT_SCHEMES: readonly NamedCode[] = [
  { code: "EM", name: "E-mail (EM)" },
  { code: "0088", name: "GLN (0088)" },
  { code: "0204", name: "Leitweg-ID (0204)" },
  { code: "9930", name: "German VAT number (9930)" },
  { code: "0009", name: "French SIRET (0009)" },
  { code: "0192", name: "Norwegian organisation number (0192)" },
  { code: "0208", name: "Belgian enterprise number (0208)" },
];

// The countries offered first: Europe's and the largest trading partners'.
// Any other alpha-2 code can be typed; the backend knows the whole list.
// prettier-ignore
const COUNTRY_CODES = [
  "AT", "BE", "BG", "CY", "CZ", "DE", "DK", "EE", "ES", "FI", "FR", "GR", "HR", "HU", "IE", "IT", "LT", "LU", "LV",
  "MT", "NL", "PL", "PT", "RO", "SE", "SI", "SK", "CH", "GB", "IS", "LI", "NO", "AU", "CA", "CN", "IN", "JP", "US",
];

const regionNames = new Intl.DisplayNames(["en"], { type: "region", fallback: "code" });

/** The offered countries with their English names, sorted by name. */
export function countryChoices(): NamedCode[] {
  return COUNTRY_CODES.map((code) => ({ code, name: regionNames.of(code) ?? code })).sort((a, b) =>
    a.name.localeCompare(b.name),
  );
}
