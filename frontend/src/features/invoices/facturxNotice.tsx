// After an invoice PDF leaves the program: a Factur-X invoice that is not
// ready goes out as a plain PDF, and the user should know what to fix.
import { ReadinessList } from "../../components/einvoice/ReadinessList";
import * as bridge from "../../lib/bridge";
import { notifyWarning } from "../../lib/notify";

export type PdfOutcome = "saved" | "opened" | "sent";

const TITLES: Record<PdfOutcome, string> = {
  saved: "Saved without Factur-X data",
  opened: "Opened without Factur-X data",
  sent: "Sent without Factur-X data",
};

/** Long enough to read a list of fixes. */
const NOTICE_MS = 15000;

/**
 * Says so when the invoice's own e-invoice format is Factur-X and it still
 * has problems; says nothing otherwise, or when the check itself fails.
 */
export async function noticeMissingFacturX(invoiceId: number, outcome: PdfOutcome): Promise<void> {
  let readiness: bridge.EInvoiceReadiness;
  try {
    readiness = await bridge.einvoice.Check(invoiceId, "");
  } catch {
    // The PDF went out all the same; the E-invoice panel shows the check's own error.
    return;
  }
  if (readiness.format !== "facturx" || readiness.problems.length === 0) return;
  notifyWarning(
    TITLES[outcome],
    <div className="flex flex-col gap-2">
      <p>This invoice is not ready as an e-invoice, so its PDF carries no factur-x.xml. Fix these and save it again:</p>
      <ReadinessList problems={readiness.problems} />
    </div>,
    { durationMs: NOTICE_MS },
  );
}
