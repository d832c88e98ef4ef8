import { describe, expect, it } from "vitest";
import { creditNoteRecord, invoiceRecord } from "../../test/creditNotes";
import { refundable } from "./refunds";

describe("what a credit note can still refund", () => {
  it.each<[string, string, string, string, string]>([
    // case, invoice balance, note total, already refunded, refundable
    ["an invoice still owed by the customer", "50", "110", "0", "0.00"],
    ["a settled invoice", "0", "110", "0", "0.00"],
    ["an overpaid invoice, less than the note", "-40.5", "110", "0", "40.50"],
    ["an overpaid invoice, more than the note", "-300", "110", "0", "110.00"],
    ["a note partly refunded already", "-300", "110", "60", "50.00"],
    ["a note refunded in full", "-300", "110", "110", "0.00"],
  ])("%s", (_case, balance, total, refunded, expected) => {
    const note = creditNoteRecord({ total, amountRefunded: refunded });
    expect(refundable(note, invoiceRecord({ balance }))).toBe(expected);
  });
});
