import { centsToNumber, invoiceTotals } from "../../lib/totals";
import type { TotalsBoxProps } from "../lines/TotalsBox";
import type { DocumentValues } from "./documentForm";

/** The figures the editor shows: one per line, and the totals box's. */
export interface ShownTotals {
  lineTotals: (number | string)[];
  totals: Pick<TotalsBoxProps, "currency" | "subtotal" | "tax" | "total" | "preview">;
}

/** The currency the totals are shown in: the form's, as it will be saved. */
export function shownCurrency(values: Partial<DocumentValues>): string {
  return (values.currencyCode ?? "").trim().toUpperCase();
}

/** The totals worked out here from what the form holds, exactly as the backend will. */
export function previewTotals(values: Partial<DocumentValues>): ShownTotals {
  const preview = invoiceTotals(values.lines ?? []);
  return {
    lineTotals: preview.lines.map((l) => centsToNumber(l.total)),
    totals: {
      currency: shownCurrency(values),
      subtotal: centsToNumber(preview.subtotal),
      tax: centsToNumber(preview.tax),
      total: centsToNumber(preview.total),
      preview: true,
    },
  };
}
