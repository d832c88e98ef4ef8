import { cn } from "../../lib/cn";
import { formatAmount } from "../../lib/format";

export interface TotalsBoxProps {
  /** The currency of Subtotal, Tax and Total: the form's. */
  currency: string;
  subtotal: number | string;
  tax: number | string;
  total: number | string;
  /** Shown while the figures are the preview rather than the stored ones. */
  preview: boolean;
  /** The name of the total row and the preview note: an invoice's own, unless a caller words them for its case. */
  totalLabel?: string;
  previewNote?: string;
  /** Paid and Balance of a stored invoice, in its own currency. */
  paid?: { currency: string; amountPaid: string; balance: string };
  numberFormat: string | undefined;
}

function money(currency: string, amount: number | string, numberFormat: string | undefined) {
  return formatAmount(currency, amount, numberFormat).trim();
}

function Row({ label, value, strong, accent }: { label: string; value: string; strong?: boolean; accent?: boolean }) {
  return (
    <div className={cn("flex items-baseline justify-between gap-4", strong && "text-[15px] font-semibold")}>
      <dt className={strong ? "text-ink" : "text-muted"}>{label}</dt>
      <dd className={cn("font-mono tabular", accent ? "font-semibold text-accent" : "text-ink")} data-field={label}>
        {value}
      </dd>
    </div>
  );
}

export function TotalsBox({
  currency,
  subtotal,
  tax,
  total,
  preview,
  totalLabel = "Total",
  previewNote = "Preview. Final totals are worked out on save",
  paid,
  numberFormat,
}: TotalsBoxProps) {
  return (
    <section
      aria-label="Totals"
      className="flex flex-col gap-3 rounded-2xl border border-line bg-canvas/70 p-5 text-[13.5px]"
    >
      <dl className="flex flex-col gap-2">
        <Row label="Subtotal" value={money(currency, subtotal, numberFormat)} />
        <Row label="Tax" value={money(currency, tax, numberFormat)} />
        <div className="my-1 border-t border-line" />
        <Row label={totalLabel} value={money(currency, total, numberFormat)} strong />
        {paid ? (
          <>
            <Row label="Paid" value={money(paid.currency, paid.amountPaid, numberFormat)} />
            <Row label="Balance" value={money(paid.currency, paid.balance, numberFormat)} strong accent />
          </>
        ) : null}
      </dl>
      {preview ? <p className="text-xs leading-snug text-muted">{previewNote}</p> : null}
    </section>
  );
}
