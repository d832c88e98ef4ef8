import { describe, expect, it } from "vitest";
import { centsToNumber, invoiceTotals, lineTotals, readDecimal } from "./totals";

const line = (quantity: string, unitPrice: string, discountPercent = "0", taxRatePercent = "0") => ({
  quantity,
  unitPrice,
  discountPercent,
  taxRatePercent,
});

describe("line totals", () => {
  // [quantity, unit price, discount, tax rate] → [subtotal, tax, total]
  it.each([
    ["the worked example", ["3", "19.99", "10", "15"], ["53.97", "8.10", "62.07"]],
    ["a half cent on the subtotal and on the tax", ["2.5", "0.35", "0", "7.5"], ["0.88", "0.07", "0.95"]],
    ["a half cent a binary double stores below the half", ["1", "1.005"], ["1.01", "0.00", "1.01"]],
    ["a negative half cent, away from zero", ["-1", "0.125"], ["-0.13", "0.00", "-0.13"]],
    ["a credit line with its tax at a half", ["-7", "0.215", "0", "50"], ["-1.51", "-0.76", "-2.27"]],
    ["a tax of exactly half a cent", ["1", "10.05", "0", "10"], ["10.05", "1.01", "11.06"]],
    ["fractional discount and rate", ["12.5", "3.3", "12.5", "12.5"], ["36.09", "4.51", "40.60"]],
    ["the most decimals the checks allow", ["-0.333333", "3", "33.3333", "99.9999"], ["-0.67", "-0.67", "-1.34"]],
    ["a quantity past the precision of a double", ["1.0000000000000000000000001", "0.005"], ["0.01", "0.00", "0.01"]],
    ["a price just under the half", ["1", "0.00499999999999999999999"], ["0.00", "0.00", "0.00"]],
    [
      "the money limit",
      ["999999999999.99", "1", "0", "15"],
      ["999999999999.99", "150000000000.00", "1149999999999.99"],
    ],
    [
      "a product past 2^53",
      ["123456789012.123456", "98765.4321", "12.3456", "7.125"],
      ["10687931621648931.75", "761515128042486.39", "11449446749691418.14"],
    ],
    ["a full discount", ["4", "25", "100", "20"], ["0.00", "0.00", "0.00"]],
    ["an empty quantity, which counts as 0 and not 1", ["", "25", "0", "20"], ["0.00", "0.00", "0.00"]],
    ["empty discount and tax rate", ["2", "25", " ", ""], ["50.00", "0.00", "50.00"]],
    ["every field empty", ["", "", "", ""], ["0.00", "0.00", "0.00"]],
  ])("%s", (_, [q, p, d, t], [subtotal, tax, total]) => {
    const figures = lineTotals(line(q, p, d, t));
    expect([figures.subtotal.toFixed(2), figures.tax.toFixed(2), figures.total.toFixed(2)]).toEqual([
      subtotal,
      tax,
      total,
    ]);
  });
});

describe("invoice totals", () => {
  it("rounds each line's tax before adding them up", () => {
    // Two subtotals of 0.10 at 5%: 0.005 each rounds to 0.01, so 0.02 and not 0.01.
    const totals = invoiceTotals([line("1", "0.10", "0", "5"), line("1", "0.10", "0", "5")]);
    expect([totals.subtotal.toFixed(2), totals.tax.toFixed(2), totals.total.toFixed(2)]).toEqual([
      "0.20",
      "0.02",
      "0.22",
    ]);
  });

  it("adds credit lines and keeps every line's own figures", () => {
    const totals = invoiceTotals([line("3", "19.99", "10", "15"), line("-1", "0.125"), line("", "9")]);
    expect(totals.lines.map((l) => l.total.toFixed(2))).toEqual(["62.07", "-0.13", "0.00"]);
    expect([totals.subtotal.toFixed(2), totals.tax.toFixed(2), totals.total.toFixed(2)]).toEqual([
      "53.84",
      "8.10",
      "61.94",
    ]);
  });

  it("is zero for no lines", () => {
    const totals = invoiceTotals([]);
    expect([centsToNumber(totals.subtotal), centsToNumber(totals.tax), centsToNumber(totals.total)]).toEqual([0, 0, 0]);
  });
});

describe("reading a number field", () => {
  it.each([
    ["", "0"],
    ["   ", "0"],
    [" 12.50 ", "12.5"],
    ["+2", "2"],
    ["-2", "-2"],
    [".5", "0.5"],
    ["5.", "5"],
    ["-", "0"],
    [".", "0"],
    ["0.1234567890123456789", "0.1234567890123456789"],
    // Not plain decimals: read as a floating-point number, fixed to 12 decimals.
    ["1e3", "1000"],
    ["1e-7", "0.0000001"],
    ["1e-13", "0"],
    ["1e25", "10000000000000000905969664"],
    ["1,5", "0"],
    ["12 500", "0"],
    ["abc", "0"],
    ["Infinity", "0"],
    ["1e400", "0"],
  ])("reads %j as %s", (text, value) => {
    expect(readDecimal(text).toFixed()).toBe(value);
  });
});

describe("figures for the money display", () => {
  it.each([
    ["62.07", 62.07],
    ["-0.13", -0.13],
    ["0", 0],
    ["-0", 0],
    ["1149999999999.99", 1149999999999.99],
  ])("%s becomes %d", (text, n) => {
    expect(Object.is(centsToNumber(readDecimal(text)), n)).toBe(true);
  });
});
