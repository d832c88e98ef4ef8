import { describe, expect, it } from "vitest";
import { guessLocaleFrom } from "./locale";

describe("locale guess", () => {
  it.each([
    // candidates, region, currency, date format, number format
    [["en-US"], "US", "USD", "MM/DD/YYYY", "1,234.56"],
    [["en-GB"], "GB", "GBP", "DD/MM/YYYY", "1,234.56"],
    [["de-DE"], "DE", "EUR", "DD/MM/YYYY", "1.234,56"],
    [["fr-FR"], "FR", "EUR", "DD/MM/YYYY", "1 234,56"],
    [["es-ES"], "ES", "EUR", "DD/MM/YYYY", "1.234,56"],
    [["pl-PL"], "PL", "PLN", "DD/MM/YYYY", "1 234,56"],
    [["sv-SE"], "SE", "SEK", "YYYY-MM-DD", "1 234,56"],
    [["ja-JP"], "JP", "JPY", "YYYY-MM-DD", "1,234.56"],
    [["en-CA"], "CA", "CAD", "YYYY-MM-DD", "1,234.56"],
    [["en-IN"], "IN", "INR", "DD/MM/YYYY", "1,234.56"],
    [["pt-BR"], "BR", "BRL", "DD/MM/YYYY", "1.234,56"],
    [["de-CH"], "CH", "CHF", "DD/MM/YYYY", "1,234.56"],
    [["en-NZ"], "NZ", "NZD", "DD/MM/YYYY", "1,234.56"],
    // A region outside the currency table keeps the default currency.
    [["is-IS"], "IS", "USD", "DD/MM/YYYY", "1.234,56"],
    // The first candidate with a region wins over a later one.
    [["fr", "en-AU"], "AU", "AUD", "DD/MM/YYYY", "1,234.56"],
    [["nl-NL", "en-US"], "NL", "EUR", "DD/MM/YYYY", "1.234,56"],
    // Without any region subtag the likely region of the language is used.
    [["de"], "DE", "EUR", "DD/MM/YYYY", "1.234,56"],
    [[undefined, "ja"], "JP", "JPY", "YYYY-MM-DD", "1,234.56"],
    // Nothing usable: no region, ISO dates, the default number format.
    [[undefined, undefined], "", "USD", "YYYY-MM-DD", "1,234.56"],
    [["not a tag!"], "", "USD", "YYYY-MM-DD", "1,234.56"],
  ] as const)("%j → %s %s %s %s", (candidates, region, currency, dateFormat, numberFormat) => {
    expect(guessLocaleFrom([...candidates])).toEqual({ region, currency, dateFormat, numberFormat });
  });
});
