// The credit notes of an invoice, shown in its editor: what was credited and
// refunded, each note with a link, and "Issue credit note".
import { useState } from "react";
import { Link, useNavigate } from "react-router";
import { useQuery } from "@tanstack/react-query";
import { FileMinus } from "lucide-react";
import { Button } from "../../components/Button";
import { Dialog } from "../../components/Dialog";
import { StatusBadge } from "../../components/StatusBadge";
import * as bridge from "../../lib/bridge";
import type { Invoice } from "../../lib/bridge";
import { formatAmount } from "../../lib/format";
import { useWrite } from "../../lib/notify";
import { keys, queries } from "../../lib/queries";
import { fullCreditInput } from "./creditNoteForm";

/** The statuses of an invoice that went to the customer and can be credited. */
export function creditable(invoice: Invoice): boolean {
  return ["sent", "overdue", "paid"].includes(invoice.status);
}

export interface InvoiceCreditsProps {
  invoice: Invoice;
  numberFormat: string | undefined;
}

export function InvoiceCredits({ invoice, numberFormat }: InvoiceCreditsProps) {
  const notes = useQuery(queries.creditNotesOf(invoice.id)).data ?? [];
  const [choosing, setChoosing] = useState(false);
  const money = (amount: string) => formatAmount(invoice.currencyCode, amount, numberFormat);
  const canCredit = creditable(invoice);
  if (!canCredit && notes.length === 0) return null;

  return (
    <section aria-label="Credit notes" className="rounded-2xl border border-line bg-paper">
      <div className="flex items-center justify-between gap-4 px-6 pt-5 pb-4">
        <div>
          <h2 className="text-[15px] font-semibold text-ink">Credit notes</h2>
          <p className="text-[13px] text-muted">
            Credited <span data-field="credited">{money(invoice.amountCredited)}</span> · Refunded{" "}
            <span data-field="refunded">{money(invoice.amountRefunded)}</span>
          </p>
        </div>
        {canCredit ? (
          <Button size="sm" variant="outline" onClick={() => setChoosing(true)}>
            <FileMinus aria-hidden="true" />
            Issue credit note
          </Button>
        ) : null}
      </div>
      {notes.length === 0 ? (
        <p className="border-t border-line px-6 py-8 text-center text-[13px] text-muted">No credit notes.</p>
      ) : (
        <ul className="border-t border-line text-[13px]">
          {notes.map((n) => (
            <li key={n.id} className="flex items-center gap-4 border-t border-line/70 px-6 py-2 first:border-t-0">
              <Link
                to={`/credit-notes/${n.id}`}
                className="w-32 font-mono font-medium text-accent-deep hover:underline"
              >
                {n.number}
              </Link>
              <span className="flex-1">
                <StatusBadge status={n.status} />
              </span>
              <span className="font-mono text-ink tabular">{money(n.total)}</span>
            </li>
          ))}
        </ul>
      )}
      <CreditChoice open={choosing} onOpenChange={setChoosing} invoice={invoice} />
    </section>
  );
}

function CreditChoice({
  open,
  onOpenChange,
  invoice,
}: {
  open: boolean;
  onOpenChange: (open: boolean) => void;
  invoice: Invoice;
}) {
  const navigate = useNavigate();
  const full = useWrite({
    write: () => bridge.creditNotes.Create(fullCreditInput(invoice.id)),
    invalidates: [keys.allCreditNotes(), keys.allInvoices(), keys.invoice(invoice.id)],
    success: (d) => `Credit note ${d.creditNote.number} drafted for all of ${invoice.number}`,
    onDone: (d) => navigate(`/credit-notes/${d.creditNote.id}`),
  });
  return (
    <Dialog
      open={open}
      onOpenChange={onOpenChange}
      title={`Issue a credit note for ${invoice.number}`}
      description="A credit note corrects or cancels the invoice. It starts as a draft you can check before issuing it."
      busy={full.isPending}
      width="sm"
      footer={
        <>
          <Button
            variant="outline"
            disabled={full.isPending}
            onClick={() => navigate(`/credit-notes/new?invoice=${invoice.id}`)}
          >
            Partial credit
          </Button>
          <Button variant="accent" disabled={full.isPending} onClick={() => full.mutate()}>
            {full.isPending ? "Creating…" : "Credit in full"}
          </Button>
        </>
      }
    />
  );
}
