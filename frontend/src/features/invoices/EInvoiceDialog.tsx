// "E-invoice": the chosen format's readiness for this document, and its
// export to a file once nothing is missing.
import { useState } from "react";
import { useQuery, type QueryKey } from "@tanstack/react-query";
import { FileDown } from "lucide-react";
import { Button } from "../../components/Button";
import { Dialog } from "../../components/Dialog";
import { Field } from "../../components/Field";
import { EInvoiceFormatSelect } from "../../components/einvoice/EInvoiceFormatSelect";
import { ReadinessList } from "../../components/einvoice/ReadinessList";
import * as bridge from "../../lib/bridge";
import type { Customer } from "../../lib/bridge";
import { FALLBACK_FORMAT } from "../../lib/einvoiceCodes";
import { errorText } from "../../lib/errors";
import { useInFlight } from "../../lib/inFlight";
import { notifyError, notifySuccess } from "../../lib/notify";
import { keys, queries } from "../../lib/queries";

type Readiness = Awaited<ReturnType<typeof bridge.einvoice.Check>>;

/** How one kind of document is checked and saved as an e-invoice. */
export interface EInvoiceDocument {
  /** As the document calls itself in sentences: "invoice", "credit note". */
  noun: string;
  number: string;
  /** Where its readiness in a format is kept: under the document, so its writes refresh it. */
  checkKey: (format: string) => QueryKey;
  check: (format: string) => Promise<Readiness>;
  /** The saved file's path; empty when the user cancelled. */
  save: (format: string) => Promise<string>;
}

export function invoiceEInvoice(invoiceId: number, invoiceNumber: string): EInvoiceDocument {
  return {
    noun: "invoice",
    number: invoiceNumber,
    checkKey: (format) => keys.einvoiceCheck(invoiceId, format),
    check: (format) => bridge.einvoice.Check(invoiceId, format),
    save: (format) => bridge.app.SaveEInvoice(invoiceId, format),
  };
}

export function creditNoteEInvoice(creditNoteId: number, creditNoteNumber: string): EInvoiceDocument {
  return {
    noun: "credit note",
    number: creditNoteNumber,
    checkKey: (format) => keys.creditNoteEInvoiceCheck(creditNoteId, format),
    check: (format) => bridge.einvoice.CheckCreditNote(creditNoteId, format),
    save: (format) => bridge.app.SaveCreditNoteEInvoice(creditNoteId, format),
  };
}

/**
 * The customer's preferred format ('' for none) and the one a stored
 * document's e-invoice starts with: that, else the business's default.
 */
export function useEInvoiceFormat(customer: Customer | undefined, stored: boolean) {
  const settings = useQuery({ ...queries.einvoiceSettings(), enabled: stored }).data;
  const preferred = stored ? (customer?.einvoiceFormat ?? "") : "";
  return { preferred, format: preferred || settings?.defaultFormat || "" };
}

export interface EInvoiceDialogProps {
  open: boolean;
  onOpenChange: (open: boolean) => void;
  document: EInvoiceDocument;
  /** The customer's preferred format, else the business's default; '' for neither. */
  format: string;
}

export function EInvoiceDialog(props: EInvoiceDialogProps) {
  return props.open ? <OpenEInvoiceDialog {...props} /> : null;
}

function OpenEInvoiceDialog({ open, onOpenChange, document, format: preferred }: EInvoiceDialogProps) {
  const [format, setFormat] = useState(preferred || FALLBACK_FORMAT);
  const check = useQuery({
    queryKey: document.checkKey(format),
    queryFn: () => document.check(format),
    enabled: format !== "",
  });
  const problems = check.data?.problems;
  const { busy, run } = useInFlight();

  const exportFile = () =>
    run("busy", async () => {
      try {
        const path = await document.save(format);
        if (path) {
          notifySuccess("E-invoice saved", path);
          onOpenChange(false);
        }
      } catch (err) {
        notifyError(err);
      }
    });

  return (
    <Dialog
      open={open}
      onOpenChange={onOpenChange}
      title={`E-invoice for ${document.number}`}
      description={`An e-invoice carries the ${document.noun}'s figures as structured data for the customer's software.`}
      busy={busy}
      footer={
        <>
          <Button variant="ghost" disabled={busy} onClick={() => onOpenChange(false)}>
            Cancel
          </Button>
          <Button
            variant="accent"
            disabled={busy || !problems || problems.length > 0}
            onClick={() => void exportFile()}
          >
            <FileDown aria-hidden="true" />
            {busy ? "Exporting…" : "Export e-invoice…"}
          </Button>
        </>
      }
    >
      <div className="flex flex-col gap-5">
        <Field label="Format" className="w-[240px]">
          <EInvoiceFormatSelect noneLabel={null} value={format} onChange={(e) => setFormat(e.target.value)} />
        </Field>
        {check.error ? (
          <p role="alert" className="text-[13px] text-danger">
            {errorText(check.error)}
          </p>
        ) : problems ? (
          <ReadinessList problems={problems} />
        ) : (
          <p className="text-[13px] text-muted">Checking…</p>
        )}
      </div>
    </Dialog>
  );
}
