import Decimal from "decimal.js";
import type { CreditNote, Invoice } from "../../lib/bridge";

/**
 * What can still be refunded on a credit note: what the customer is owed on
 * its invoice (a negative balance), but never more of this note than is left
 * unrefunded. "0" when nothing is owed.
 */
export function refundable(note: CreditNote, invoice: Invoice): string {
  const owed = Decimal.max(0, new Decimal(invoice.balance).neg());
  const left = Decimal.max(0, new Decimal(note.total).minus(note.amountRefunded));
  return Decimal.min(owed, left).toFixed(2);
}
