import { useState } from "react";
import { Plus } from "lucide-react";
import { Button } from "../../components/Button";
import { useConfirm } from "../../components/Confirm";
import { RemoveButton } from "../../components/RemoveButton";
import { Tooltip } from "../../components/Tooltip";
import * as bridge from "../../lib/bridge";
import type { CreditNote, CreditNoteRefund, Invoice } from "../../lib/bridge";
import { formatAmount, formatDate } from "../../lib/format";
import { useWrite } from "../../lib/notify";
import { keys } from "../../lib/queries";
import { RecordRefundDialog } from "./RecordRefundDialog";
import { refundable } from "./refunds";

export interface RefundsCardProps {
  note: CreditNote;
  refunds: CreditNoteRefund[];
  /** The invoice it credits, whose balance says what is owed. */
  invoice: Invoice;
  dateFormat: string | undefined;
  numberFormat: string | undefined;
}

/** The money paid back to the customer against an issued credit note. */
export function RefundsCard({ note, refunds, invoice, dateFormat, numberFormat }: RefundsCardProps) {
  const confirm = useConfirm();
  const [recording, setRecording] = useState(false);
  const remove = useWrite({
    write: (refundId: number) => bridge.creditNotes.DeleteRefund(refundId),
    invalidates: [keys.allCreditNotes(), keys.allInvoices(), keys.invoice(invoice.id)],
    success: "Refund removed",
  });
  const money = (amount: string) => formatAmount(note.currencyCode, amount, numberFormat);
  const owed = refundable(note, invoice);
  const nothingOwed = Number(owed) <= 0;

  async function removeRefund(r: CreditNoteRefund) {
    if (remove.isPending) return;
    const go = await confirm({
      title: "Remove this refund?",
      description: `${money(r.amount)} is owed to the customer again.`,
      confirmLabel: "Remove refund",
      tone: "danger",
    });
    if (go) remove.mutate(r.id);
  }

  return (
    <section aria-label="Refunds" className="rounded-2xl border border-line bg-paper">
      <div className="flex items-center justify-between gap-4 px-6 pt-5 pb-4">
        <h2 className="text-[15px] font-semibold text-ink">Refunds</h2>
        <Tooltip content={nothingOwed ? `Nothing is owed to the customer on invoice ${invoice.number}` : undefined}>
          <Button size="sm" variant="outline" disabled={nothingOwed} onClick={() => setRecording(true)}>
            <Plus aria-hidden="true" />
            Record refund
          </Button>
        </Tooltip>
      </div>
      {refunds.length === 0 ? (
        <p className="border-t border-line px-6 py-8 text-center text-[13px] text-muted">No refunds recorded.</p>
      ) : (
        <ul className="border-t border-line text-[13px]">
          {refunds.map((r) => (
            <li
              key={r.id}
              className="flex items-center gap-4 border-t border-line/70 py-1.5 pr-4 pl-6 first:border-t-0"
            >
              <span className="w-28 text-ink">{formatDate(r.refundDate, dateFormat)}</span>
              <span className="flex-1 text-ink-soft">{r.method || "—"}</span>
              <span className="font-mono text-ink tabular">{money(r.amount)}</span>
              <RemoveButton label="Remove refund" disabled={remove.isPending} onClick={() => void removeRefund(r)} />
            </li>
          ))}
        </ul>
      )}
      <RecordRefundDialog
        open={recording}
        onOpenChange={setRecording}
        note={note}
        owed={owed}
        numberFormat={numberFormat}
      />
    </section>
  );
}
