// What the invoice editor's buttons do: create, save, status changes, delete,
// documents and e-mail, each with its confirmation, refresh and toast.
import type { UseFormReturn } from "react-hook-form";
import { useNavigate } from "react-router";
import { useConfirm } from "../../components/Confirm";
import * as bridge from "../../lib/bridge";
import type { Invoice, InvoiceInput, InvoiceStatus } from "../../lib/bridge";
import { today } from "../../lib/dates";
import { useInFlight } from "../../lib/inFlight";
import { notifyError, notifySuccess, useWrite } from "../../lib/notify";
import { keys } from "../../lib/queries";
import { useDocumentSubmit } from "../../components/document/useDocumentForm";
import { noticeMissingFacturX } from "./facturxNotice";
import { invoiceInput, invoiceValues, type InvoiceFormValues } from "./invoiceForm";

/** Calls the overdue sweep when a save leaves a sent invoice past its due date; a failure is of no consequence. */
async function overdueNudge(invoice: Invoice): Promise<void> {
  if (invoice.status !== "sent" || !(invoice.dueDate < today())) return;
  try {
    await bridge.invoices.MarkOverdue();
  } catch {
    // The hourly sweep catches it later.
  }
}

export interface ActionsOptions {
  form: UseFormReturn<InvoiceFormValues>;
  /** The stored invoice, or undefined for a new one. */
  invoice: Invoice | undefined;
  /** Called with what the backend stored after the user's own save. */
  onSaved: (values: InvoiceFormValues) => void;
}

export function useInvoiceActions({ form, invoice, onSaved }: ActionsOptions) {
  const navigate = useNavigate();
  const confirm = useConfirm();
  const id = invoice?.id ?? 0;
  const thisInvoice = [keys.allInvoices(), keys.invoice(id)];

  const create = useWrite({
    write: async (input: InvoiceInput) => {
      const created = await bridge.invoices.Create(input);
      await overdueNudge(created.invoice);
      return created;
    },
    invalidates: [keys.allInvoices()],
    success: (d) => `Invoice ${d.invoice.number} created`,
    onDone: (d) => navigate(`/invoices/${d.invoice.id}`, { replace: true }),
  });
  const save = useWrite({
    write: async (input: InvoiceInput) => {
      const saved = await bridge.invoices.Update(id, input);
      await overdueNudge(saved.invoice);
      return saved;
    },
    invalidates: thisInvoice,
    success: (d) => `Invoice ${d.invoice.number} saved`,
    onDone: (d) => onSaved(invoiceValues(d)),
  });
  const changeStatus = useWrite({
    write: (status: InvoiceStatus) => bridge.invoices.ChangeStatus(id, status),
    invalidates: thisInvoice,
    success: (inv) => `Invoice ${inv.number} → ${inv.status}`,
  });
  const remove = useWrite({
    write: () => bridge.invoices.Delete(id),
    invalidates: [keys.allInvoices()],
    success: "Invoice deleted",
    onDone: () => navigate("/invoices"),
  });
  const sendEmail = useWrite({
    write: (input: bridge.SendInvoiceInput) => bridge.email.SendInvoice(input),
    invalidates: [...thisInvoice, keys.allActivity()],
    success: "Invoice sent",
    onDone: () => void noticeMissingFacturX(id, "sent"),
  });

  const { submit, savingAs } = useDocumentSubmit(form, (v, how: "form" | "sent") =>
    invoice ? save.mutateAsync(invoiceInput(v)) : create.mutateAsync(invoiceInput(v, how === "sent")),
  );

  // Open and Save share one busy flag.
  const documents = useInFlight<"open" | "save">();
  const pdf = (kind: "open" | "save") =>
    documents.run(kind, async () => {
      if (!invoice) return;
      try {
        if (kind === "open") {
          await bridge.app.OpenInvoicePDF(invoice.id);
          void noticeMissingFacturX(invoice.id, "opened");
        } else {
          const path = await bridge.app.SaveInvoicePDF(invoice.id);
          if (path) {
            notifySuccess("PDF saved", path);
            void noticeMissingFacturX(invoice.id, "saved");
          }
        }
      } catch (err) {
        notifyError(err);
      }
    });

  async function voidInvoice() {
    if (!invoice || changeStatus.isPending) return;
    const go = await confirm({
      title: `Void invoice ${invoice.number}?`,
      description: "It stops counting toward balances and statements. You can undo this with Unvoid.",
      confirmLabel: "Void invoice",
      tone: "danger",
    });
    if (go) changeStatus.mutate("void");
  }

  async function deleteInvoice() {
    if (!invoice || remove.isPending) return;
    const go = await confirm({
      title: "Delete this invoice?",
      description: "Its line items and any recorded payments go with it. This cannot be undone.",
      confirmLabel: "Delete invoice",
      tone: "danger",
    });
    if (go) remove.mutate();
  }

  return {
    /** The submit handler of the form ("form"), or of "Save & mark Sent" ("sent"). */
    submit,
    /** Which save runs: the form's own, or the one that marks the invoice sent. */
    savingAs,
    pdf,
    pdfBusy: documents.busy,
    voidInvoice,
    unvoid: () => changeStatus.mutate("draft"),
    changingStatus: changeStatus.isPending,
    deleteInvoice,
    deleting: remove.isPending,
    sendEmail: sendEmail.mutateAsync,
  };
}

export type InvoiceActions = ReturnType<typeof useInvoiceActions>;
