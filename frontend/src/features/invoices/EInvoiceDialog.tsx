// "E-invoice": the chosen format's readiness for this invoice, and its
// export to a file once nothing is missing.
import { useState } from "react";
import { useQuery } from "@tanstack/react-query";
import { FileDown } from "lucide-react";
import { Button } from "../../components/Button";
import { Dialog } from "../../components/Dialog";
import { Field } from "../../components/Field";
import { EInvoiceFormatSelect } from "../../components/einvoice/EInvoiceFormatSelect";
import { ReadinessList } from "../../components/einvoice/ReadinessList";
import * as bridge from "../../lib/bridge";
import { FALLBACK_FORMAT } from "../../lib/einvoiceCodes";
import { errorText } from "../../lib/errors";
import { useInFlight } from "../../lib/inFlight";
import { notifyError, notifySuccess } from "../../lib/notify";
import { queries } from "../../lib/queries";

export interface EInvoiceDialogProps {
  open: boolean;
  onOpenChange: (open: boolean) => void;
  invoiceId: number;
  invoiceNumber: string;
  /** The customer's preferred format, else the business's default; '' for neither. */
  format: string;
}

export function EInvoiceDialog(props: EInvoiceDialogProps) {
  return props.open ? <OpenEInvoiceDialog {...props} /> : null;
}

function OpenEInvoiceDialog({ open, onOpenChange, invoiceId, invoiceNumber, format: preferred }: EInvoiceDialogProps) {
  const [format, setFormat] = useState(preferred || FALLBACK_FORMAT);
  const check = useQuery(queries.einvoiceCheck(invoiceId, format));
  const problems = check.data?.problems;
  const { busy, run } = useInFlight();

  const exportFile = () =>
    run("busy", async () => {
      try {
        const path = await bridge.app.SaveEInvoice(invoiceId, format);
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
      title={`E-invoice for ${invoiceNumber}`}
      description="An e-invoice carries the invoice's figures as structured data for the customer's software."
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
