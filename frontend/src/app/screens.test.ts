import { describe, expect, it } from "vitest";
import { screenFor, screens } from "./screens";

describe("the screen fetched before the page opens", () => {
  // Must name the screen the route table shows at that address, or the
  // opening fetch is spent on a screen nobody sees.
  it.each([
    ["", screens.customers],
    ["#/", screens.customers],
    ["#/customers", screens.customers],
    ["#/foo", screens.customers],
    ["#/invoices", screens.invoices],
    ["#/invoices/new", screens.invoiceEditor],
    ["#/invoices/42", screens.invoiceEditor],
    ["#/credit-notes", screens.creditNotes],
    ["#/credit-notes/new?invoice=7", screens.creditNoteEditor],
    ["#/credit-notes/3", screens.creditNoteEditor],
    ["#/recurring", screens.recurring],
    ["#/recurring/7", screens.recurringEditor],
    ["#/statements", screens.statements],
    ["#/activity", screens.activity],
    ["#/settings?tab=email", screens.settings],
  ])("at %j is the one the routes show", (hash, expected) => {
    expect(screenFor(hash)).toBe(expected);
  });
});
