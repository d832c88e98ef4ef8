import { describe, expect, it } from "vitest";
import { formatAmount, formatDate, formatMoney, joinLabels, numberingPreview, parseWholeNumber } from "./format";

describe("date display", () => {
  it.each([
    ["2026-05-07", "DD/MM/YYYY", "07/05/2026"],
    ["2026-05-07", "MM/DD/YYYY", "05/07/2026"],
    ["2026-05-07", "YYYY-MM-DD", "2026-05-07"],
    ["2026-05-07", "something else", "2026-05-07"],
    ["2026-5-7", "DD/MM/YYYY", "2026-5-7"],
    ["2026-05-07T10:00:00Z", "DD/MM/YYYY", "2026-05-07T10:00:00Z"],
    ["", "DD/MM/YYYY", ""],
  ])("%s in %s reads %s", (date, fmt, shown) => {
    expect(formatDate(date, fmt)).toBe(shown);
  });
});

describe("money display", () => {
  it.each([
    ["1234.5", "1,234.56", "1,234.50"],
    ["1234.5", "1.234,56", "1.234,50"],
    ["1234.5", "1 234,56", "1 234,50"],
    ["1234.5", "unknown", "1,234.50"],
    ["1234567.891", "1.234,56", "1.234.567,89"],
    ["-1250", "1 234,56", "-1 250,00"],
    ["0", "1,234.56", "0.00"],
    ["0.005", "1,234.56", "0.01"],
    [1234.5, "1.234,56", "1.234,50"],
    ["abc", "1.234,56", "abc"],
    ["", "1,234.56", ""],
    ["Infinity", "1,234.56", "Infinity"],
  ])("%s in %s reads %s", (amount, fmt, shown) => {
    expect(formatMoney(amount, fmt)).toBe(shown);
  });

  it("puts the currency code in front", () => {
    expect(formatAmount("USD", "1250", "1,234.56")).toBe("USD 1,250.00");
  });
});

describe("whole-number input", () => {
  it.each([
    ["42", 42],
    [" 7 ", 7],
    ["-3", -3],
    ["007", 7],
    ["-0", 0],
    ["9007199254740991", 9007199254740991],
    ["-9007199254740991", -9007199254740991],
  ])("%j reads as %d", (text, n) => {
    expect(parseWholeNumber(text)).toBe(n);
  });

  it.each(["", " ", "1.5", "1e3", "+4", "12a", "0x10", "1 000", "9007199254740992", "--1", "-"])(
    "%j is not a whole number",
    (text) => {
      expect(parseWholeNumber(text)).toBeNull();
    },
  );
});

describe("numbering preview", () => {
  it.each([
    ["INV-", "1", "4", "INV-0001"],
    ["INV-", "42", "4", "INV-0042"],
    ["", "12345", "3", "12345"],
    ["A/", "9", "10", "A/0000000009"],
    ["INV-", "1", "0", null],
    ["INV-", "1", "11", null],
    ["INV-", "0", "4", null],
    ["INV-", "1.5", "4", null],
    ["INV-", "", "4", null],
  ])("prefix %j, next %j, padding %j gives %j", (prefix, next, padding, shown) => {
    expect(numberingPreview(prefix, next, padding)).toBe(shown);
  });
});

describe("label lists", () => {
  it.each([
    [[], ""],
    [["your business name"], "your business name"],
    [["a", "b"], "a and b"],
    [["a", "b", "c"], "a, b and c"],
  ])("%j reads %j", (labels, text) => {
    expect(joinLabels(labels)).toBe(text);
  });
});
