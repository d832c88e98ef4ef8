import { describe, expect, it } from "vitest";
import type { Resolver } from "react-hook-form";
import { blankLine } from "../lines/lineChecks";
import { invoiceKind, newInvoiceValues, type InvoiceFormValues } from "../../features/invoices/invoiceForm";
import { newTemplateValues, templateKind, type TemplateFormValues } from "../../features/recurring/templateForm";
import { changedFields, refreshedValues, sameValues, type DocumentValues } from "./documentForm";

const line = { ...blankLine(), description: "Design work" };

type Check = (values: DocumentValues) => Promise<{ values: unknown; errors: Record<string, unknown> }>;

function checkWith<V extends DocumentValues>(resolver: Resolver<V>): Check {
  return async (values) => {
    const result = await resolver(values as V, undefined, { fields: {}, shouldUseNativeValidation: false });
    return result as { values: unknown; errors: Record<string, unknown> };
  };
}

// Both editors, each filled so that it passes its own checks.
const invoice: InvoiceFormValues = {
  ...newInvoiceValues("2026-05-07"),
  customerId: 1,
  currencyCode: "EUR",
  lines: [line],
};
const template: TemplateFormValues = {
  ...newTemplateValues("2026-05-07"),
  name: "Retainer",
  customerId: 1,
  currencyCode: "EUR",
  lines: [line],
};
const KINDS: [string, DocumentValues, Check][] = [
  ["invoice", invoice, checkWith(invoiceKind.resolver)],
  ["template", template, checkWith(templateKind.resolver)],
];

const errorsOf = async (check: Check, values: DocumentValues) => (await check(values)).errors;

const messages = (errors: Record<string, unknown>) =>
  Object.fromEntries(
    Object.entries(errors)
      .filter(([field]) => field !== "lines")
      .map(([field, e]) => [field, (e as { message: string }).message]),
  );

describe.each(KINDS)("the %s editor's checks", (_, valid, check) => {
  it("pass a filled form and hand its values on", async () => {
    expect(await check(valid)).toEqual({ values: valid, errors: {} });
  });

  it.each<[string, Partial<DocumentValues>, Record<string, string>]>([
    ["no customer", { customerId: 0 }, { customerId: "A customer is required" }],
    ["a customer picked as text", { customerId: "2" as unknown as number }, {}],
    ["a blank currency", { currencyCode: "  " }, { currencyCode: "A currency code is required" }],
    ["notes of 10000 letters", { notes: "é".repeat(10000) }, {}],
    ["notes of 10001 letters", { notes: "é".repeat(10001) }, { notes: "Notes is longer than 10000 characters" }],
    [
      "a footer of 10001 letters",
      { footerOverride: "x".repeat(10001) },
      { footerOverride: "Footer override is longer than 10000 characters" },
    ],
    [
      "several faults at once",
      { customerId: 0, currencyCode: "" },
      { customerId: "A customer is required", currencyCode: "A currency code is required" },
    ],
  ])("catch %s", async (_case, change, expected) => {
    expect(messages(await errorsOf(check, { ...valid, ...change }))).toEqual(expected);
  });

  it("mark the faulty line alone, beside the header faults", async () => {
    const errors = await errorsOf(check, { ...valid, customerId: 0, lines: [line, { ...line, description: " " }] });
    expect(errors.customerId).toBeDefined();
    const lines = errors.lines as ({ description?: { message: string } } | undefined)[];
    expect(lines[0]).toBeUndefined();
    expect(lines[1]?.description?.message).toBe("A description is required for every line item");
  });
});

describe.each(KINDS)("the %s editor's stored values", (_, stored) => {
  it("still count as loaded when the customer comes back as text or a line carries the list's own id", () => {
    const typed = { ...stored, customerId: String(stored.customerId) as unknown as number };
    expect(sameValues(typed, stored)).toBe(true);
    const keyed = { ...stored, lines: stored.lines.map((l) => ({ ...l, id: "row-1" })) };
    expect(sameValues(keyed, stored)).toBe(true);
    expect(sameValues({ ...stored, lines: [{ ...line, quantity: "2" }] }, stored)).toBe(false);
  });

  it("follow a refresh in the fields the user left alone and keep the ones they edited", () => {
    const current = { ...stored, notes: "typed by the user" };
    const after = { ...stored, notes: "changed elsewhere", footerOverride: "new footer", currencyCode: "USD" };
    const merged = refreshedValues(current, stored, after);
    expect(merged).toEqual({ ...after, notes: "typed by the user" });
    expect(changedFields(current, merged).sort()).toEqual(["currencyCode", "footerOverride"]);
  });
});
