import { useState } from "react";
import { Plus } from "lucide-react";
import { Button } from "../../components/Button";
import { useConfirm } from "../../components/Confirm";
import { Tooltip } from "../../components/Tooltip";
import * as bridge from "../../lib/bridge";
import type { Invoice, Payment } from "../../lib/bridge";
import { formatAmount, formatDate } from "../../lib/format";
import { useWrite } from "../../lib/notify";
import { keys } from "../../lib/queries";
import { RecordPaymentDialog } from "./RecordPaymentDialog";
import { RemoveButton } from "../../components/RemoveButton";

export interface PaymentsCardProps {
  invoice: Invoice;
  payments: Payment[];
  dateFormat: string | undefined;
  numberFormat: string | undefined;
}

/** The payments of a stored invoice, with recording and removal. */
export function PaymentsCard({ invoice, payments, dateFormat, numberFormat }: PaymentsCardProps) {
  const confirm = useConfirm();
  const [recording, setRecording] = useState(false);
  const remove = useWrite({
    write: (paymentId: number) => bridge.invoices.DeletePayment(paymentId),
    invalidates: [keys.allInvoices(), keys.invoice(invoice.id)],
    success: "Payment removed",
  });
  const money = (amount: string) => formatAmount(invoice.currencyCode, amount, numberFormat);
  const closed = invoice.status === "void" || invoice.status === "draft";

  async function removePayment(p: Payment) {
    if (remove.isPending) return;
    const go = await confirm({
      title: "Remove this payment?",
      description: `${money(p.amount)} goes back onto the balance, and the invoice reopens if that leaves anything outstanding.`,
      confirmLabel: "Remove payment",
      tone: "danger",
    });
    if (go) remove.mutate(p.id);
  }

  return (
    <section
      aria-labelledby="payments-title"
      className="rounded-2xl border border-line bg-paper shadow-[0_1px_2px_rgb(24_23_31/0.04)]"
    >
      <div className="flex items-center justify-between gap-4 px-6 pt-5 pb-4">
        <h2 id="payments-title" className="text-[15px] font-semibold text-ink">
          Payments
        </h2>
        <Tooltip content={invoice.status === "draft" ? "Mark the invoice as Sent before recording payment" : undefined}>
          <Button size="sm" variant="outline" disabled={closed} onClick={() => setRecording(true)}>
            <Plus aria-hidden="true" />
            Record payment
          </Button>
        </Tooltip>
      </div>
      {payments.length === 0 ? (
        <p className="border-t border-line px-6 py-8 text-center text-[13px] text-muted">No payments recorded.</p>
      ) : (
        <div className="overflow-x-auto border-t border-line">
          <table className="w-full border-collapse text-[13px]">
            <thead>
              <tr className="text-left text-[11px] tracking-[0.06em] text-muted uppercase">
                <th className="py-2.5 pr-2 pl-6 font-semibold">Date</th>
                <th className="px-2 py-2.5 font-semibold">Method</th>
                <th className="px-2 py-2.5 font-semibold">Reference</th>
                <th className="px-2 py-2.5 text-right font-semibold">Amount</th>
                <th className="w-[52px] py-2.5 pr-4" aria-label="Remove" />
              </tr>
            </thead>
            <tbody>
              {payments.map((p) => (
                <tr key={p.id} className="border-t border-line/70">
                  <td className="py-2 pr-2 pl-6 text-ink">{formatDate(p.paymentDate, dateFormat)}</td>
                  <td className="px-2 py-2 text-ink-soft">{p.method || "—"}</td>
                  <td className="px-2 py-2 text-ink-soft">{p.reference || "—"}</td>
                  <td className="px-2 py-2 text-right font-mono text-ink tabular">{money(p.amount)}</td>
                  <td className="py-1.5 pr-4 text-right">
                    <RemoveButton
                      label="Remove payment"
                      disabled={remove.isPending}
                      onClick={() => void removePayment(p)}
                    />
                  </td>
                </tr>
              ))}
            </tbody>
          </table>
        </div>
      )}
      <RecordPaymentDialog open={recording} onOpenChange={setRecording} invoice={invoice} numberFormat={numberFormat} />
    </section>
  );
}
