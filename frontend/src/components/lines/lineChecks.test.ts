import { describe, expect, it } from "vitest";
import { blankLine, checkLine, lineErrorSummary, lineFormErrors, lineInputs, type LineValues } from "./lineChecks";

const valid: LineValues = { ...blankLine(), description: "Design work" };

describe("line checks", () => {
  it.each<[string, Partial<LineValues>, Record<string, string>]>([
    ["a described blank line", {}, {}],
    [
      "empty numbers, which the backend reads as 0",
      { quantity: " ", unitPrice: "", discountPercent: "", taxRatePercent: "" },
      {},
    ],
    ["a blank description", { description: "   " }, { description: "A description is required for every line item" }],
    [
      "a quantity with a decimal comma",
      { quantity: "1,5" },
      { quantity: "Quantity must be a plain number (e.g. 1250 or 12.50)" },
    ],
    ["a negative quantity", { quantity: "-2" }, {}],
    ["a quantity with surrounding spaces", { quantity: " 2.5 " }, {}],
    ["twelve digits and six decimals", { quantity: "999999999999.999999", unitPrice: "-0.000001" }, {}],
    [
      "thirteen digits",
      { unitPrice: "1234567890123" },
      { unitPrice: "Unit price must be a plain number (e.g. 1250 or 12.50)" },
    ],
    [
      "seven decimals",
      { unitPrice: "0.1234567" },
      { unitPrice: "Unit price must be a plain number (e.g. 1250 or 12.50)" },
    ],
    ["a trailing point", { quantity: "5." }, { quantity: "Quantity must be a plain number (e.g. 1250 or 12.50)" }],
    ["an exponent", { quantity: "1e3" }, { quantity: "Quantity must be a plain number (e.g. 1250 or 12.50)" }],
    [
      "a thousands separator",
      { unitPrice: "1,250.00" },
      { unitPrice: "Unit price must be a plain number (e.g. 1250 or 12.50)" },
    ],
    ["a discount of 100", { discountPercent: "100" }, {}],
    ["a discount of 100.5", { discountPercent: "100.5" }, { discountPercent: "Discount must be between 0 and 100" }],
    [
      "a negative discount",
      { discountPercent: "-1" },
      { discountPercent: "Discount must be a number between 0 and 100" },
    ],
    [
      "a four-digit discount",
      { discountPercent: "1000" },
      { discountPercent: "Discount must be a number between 0 and 100" },
    ],
    ["a tax rate of 7.25", { taxRatePercent: "7.25" }, {}],
    [
      "a tax rate of 7.12345",
      { taxRatePercent: "7.12345" },
      { taxRatePercent: "Tax rate must be a number between 0 and 100" },
    ],
    ["a tax rate of 999", { taxRatePercent: "999" }, { taxRatePercent: "Tax rate must be between 0 and 100" }],
    [
      "a tax rate with a percent sign",
      { taxRatePercent: "15%" },
      { taxRatePercent: "Tax rate must be a number between 0 and 100" },
    ],
    ["any tax label", { taxLabel: "   %%% 15,5" }, {}],
    // Limits counted in code points like the backend's: 2,000 emoji take 4,000 UTF-16 units and pass.
    ["a description of 2000 emoji", { description: "😀".repeat(2000) }, {}],
    [
      "a description of 2001 letters",
      { description: "é".repeat(2001) },
      { description: "Description is longer than 2000 characters" },
    ],
    [
      "a tax label of 201 letters",
      { taxLabel: "x".repeat(201) },
      { taxLabel: "Tax label is longer than 200 characters" },
    ],
    [
      "several faults at once",
      { description: "", quantity: "x", discountPercent: "200" },
      {
        description: "A description is required for every line item",
        quantity: "Quantity must be a plain number (e.g. 1250 or 12.50)",
        discountPercent: "Discount must be between 0 and 100",
      },
    ],
  ])("%s", (_, change, errors) => {
    expect(checkLine({ ...valid, ...change })).toEqual(errors);
  });
});

describe("line error summary", () => {
  it("names the first faulty line and its first faulty field, with a full stop", () => {
    const errors = lineFormErrors([
      valid,
      { ...valid, description: "", taxRatePercent: "7.12345" },
      { ...valid, quantity: "x" },
    ]);
    expect(lineErrorSummary(errors)).toBe("Line 2: A description is required for every line item.");
  });

  it("follows the column order description, quantity, unit price, discount, tax label, tax rate", () => {
    const errors = lineFormErrors([{ ...valid, taxRatePercent: "x", unitPrice: "x" }]);
    expect(lineErrorSummary(errors)).toBe("Line 1: Unit price must be a plain number (e.g. 1250 or 12.50).");
    const label = lineFormErrors([{ ...valid, taxRatePercent: "x", taxLabel: "x".repeat(201) }]);
    expect(lineErrorSummary(label)).toBe("Line 1: Tax label is longer than 200 characters.");
  });

  it("words a field marked without a message, and keeps a message's own ending", () => {
    expect(lineErrorSummary([undefined, undefined, { unitPrice: {} }])).toBe(
      "Line 3: Line 3 has an invalid unit price.",
    );
    expect(lineErrorSummary([{ quantity: { message: "Too many!" } }])).toBe("Line 1: Too many!");
  });

  it("is absent when every line is fine", () => {
    expect(lineFormErrors([valid, blankLine()].map((l) => ({ ...l, description: "x" })))).toBeUndefined();
    expect(lineErrorSummary(undefined)).toBeNull();
    expect(lineErrorSummary([undefined, {}])).toBeNull();
  });
});

describe("lines sent to the backend", () => {
  it("trims numbers, sends an empty one as 0, a unit in capitals or the default, and leaves texts as typed", () => {
    expect(
      lineInputs([
        {
          description: "  Design  ",
          quantity: "",
          unitPrice: " 12.50 ",
          discountPercent: "  ",
          taxLabel: " VAT ",
          taxRatePercent: "7.5",
          unitCode: " hur ",
          vatCategory: "AE",
        },
        { ...blankLine(), unitCode: "" },
      ]),
    ).toEqual([
      {
        description: "  Design  ",
        quantity: "0",
        unitPrice: "12.50",
        discountPercent: "0",
        taxLabel: " VAT ",
        taxRatePercent: "7.5",
        unitCode: "HUR",
        vatCategory: "AE",
      },
      blankLine(),
    ]);
  });
});
