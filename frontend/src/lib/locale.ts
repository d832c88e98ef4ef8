// First-run guess of the regional settings from the web view's own locale.

export interface LocaleGuess {
  region: string;
  currency: string;
  dateFormat: string;
  numberFormat: string;
}

const CURRENCY_BY_REGION: Record<string, string> = {
  US: "USD",
  NZ: "NZD",
  AU: "AUD",
  GB: "GBP",
  ZA: "ZAR",
  CA: "CAD",
  IE: "EUR",
  DE: "EUR",
  FR: "EUR",
  ES: "EUR",
  IT: "EUR",
  NL: "EUR",
  PT: "EUR",
  AT: "EUR",
  BE: "EUR",
  FI: "EUR",
  GR: "EUR",
  LU: "EUR",
  CH: "CHF",
  SE: "SEK",
  NO: "NOK",
  DK: "DKK",
  PL: "PLN",
  CZ: "CZK",
  IN: "INR",
  SG: "SGD",
  HK: "HKD",
  JP: "JPY",
  MY: "MYR",
  PH: "PHP",
  AE: "AED",
  IL: "ILS",
  BR: "BRL",
  MX: "MXN",
  AR: "ARS",
  CL: "CLP",
  NG: "NGN",
  KE: "KES",
  TR: "TRY",
  TH: "THB",
  ID: "IDR",
  VN: "VND",
};

function regionOf(tag: string, expand: boolean): string {
  try {
    const locale = new Intl.Locale(tag);
    return ((expand ? locale.maximize() : locale).region ?? "").toUpperCase();
  } catch {
    return "";
  }
}

function pickTag(candidates: (string | undefined)[]): { tag?: string; region: string } {
  const tags = candidates.filter((t): t is string => typeof t === "string" && t !== "");
  for (const expand of [false, true]) {
    for (const tag of tags) {
      const region = regionOf(tag, expand);
      if (region) return { tag, region };
    }
  }
  return { region: "" };
}

function dateFormatFor(tag: string | undefined, region: string): string {
  try {
    if (tag) {
      const parts = new Intl.DateTimeFormat(tag, { year: "numeric", month: "2-digit", day: "2-digit" })
        .formatToParts(new Date(2026, 0, 31))
        .map((p) => p.type)
        .filter((t) => t === "day" || t === "month" || t === "year")
        .join(" ");
      if (parts === "day month year") return "DD/MM/YYYY";
      if (parts === "month day year") return "MM/DD/YYYY";
      if (parts.startsWith("year")) return "YYYY-MM-DD";
    }
  } catch {
    // fall through to the region's usual order
  }
  if (region === "US") return "MM/DD/YYYY";
  return region ? "DD/MM/YYYY" : "YYYY-MM-DD";
}

function numberFormatFor(tag: string | undefined): string {
  if (!tag) return "1,234.56";
  let separators: string;
  try {
    // Grouping is forced: some locales (Spanish, Polish) leave four-digit
    // numbers ungrouped, which would hide the group separator.
    separators = new Intl.NumberFormat(tag, {
      minimumFractionDigits: 2,
      maximumFractionDigits: 2,
      useGrouping: "always",
    })
      .format(1234.5)
      .replace(/\p{Nd}/gu, "");
  } catch {
    return "1,234.56";
  }
  const group = separators[0] ?? ",";
  const decimal = separators[1] ?? ".";
  if (decimal === ",") return group === "." ? "1.234,56" : "1 234,56";
  return "1,234.56";
}

/** The guess for the given locale tags, best first; either may be missing. */
export function guessLocaleFrom(candidates: (string | undefined)[]): LocaleGuess {
  const { tag, region } = pickTag(candidates);
  return {
    region,
    currency: CURRENCY_BY_REGION[region] ?? "USD",
    dateFormat: dateFormatFor(tag, region),
    numberFormat: numberFormatFor(tag),
  };
}

/** The guess from this web view: its date formatter's locale, then its language. */
export function guessLocale(): LocaleGuess {
  let formatterLocale: string | undefined;
  try {
    formatterLocale = new Intl.DateTimeFormat().resolvedOptions().locale;
  } catch {
    formatterLocale = undefined;
  }
  const language = typeof navigator !== "undefined" ? navigator.language : undefined;
  return guessLocaleFrom([formatterLocale, language]);
}
