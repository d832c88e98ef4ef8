// What the credit note editor's buttons do: save a draft, issue it, delete
// it, its PDF and e-mail, each with its confirmation, refresh and toast.
import type { UseFormReturn } from "react-hook-form";
import { useNavigate } from "react-router";
import { useConfirm } from "../../components/Confirm";
import { useDocumentSubmit } from "../../components/document/useDocumentForm";
import * as bridge from "../../lib/bridge";
import type { CreditNote, CreditNoteInput } from "../../lib/bridge";
import { useInFlight } from "../../lib/inFlight";
import { notifyError, notifySuccess, useWrite } from "../../lib/notify";
import { keys } from "../../lib/queries";
import { creditNoteInput, creditNoteValues, type CreditNoteFormValues } from "./creditNoteForm";

export interface CreditNoteActionsOptions {
  form: UseFormReturn<CreditNoteFormValues>;
  invoiceId: number;
  /** The stored credit note, or undefined for a new one. */
  note: CreditNote | undefined;
  onSaved: (values: CreditNoteFormValues) => void;
}

/** Whatever a credit note changes: the lists, the note, and the invoice it credits (its balance and list). */
function touched(invoiceId: number) {
  return [keys.allCreditNotes(), keys.allInvoices(), keys.invoice(invoiceId)];
}

export function useCreditNoteActions({ form, invoiceId, note, onSaved }: CreditNoteActionsOptions) {
  const navigate = useNavigate();
  const confirm = useConfirm();
  const id = note?.id ?? 0;

  const create = useWrite({
    write: (input: CreditNoteInput) => bridge.creditNotes.Create(input),
    invalidates: touched(invoiceId),
    success: (d) => `Credit note ${d.creditNote.number} saved as a draft`,
    onDone: (d) => navigate(`/credit-notes/${d.creditNote.id}`, { replace: true }),
  });
  const save = useWrite({
    write: (input: CreditNoteInput) => bridge.creditNotes.Update(id, input),
    invalidates: touched(invoiceId),
    success: (d) => `Credit note ${d.creditNote.number} saved`,
    onDone: (d) => onSaved(creditNoteValues(d)),
  });
  // What the form holds is saved first, so what is issued is what the user sees.
  const issue = useWrite({
    write: async (input: CreditNoteInput) => {
      await bridge.creditNotes.Update(id, input);
      return bridge.creditNotes.Issue(id);
    },
    invalidates: touched(invoiceId),
    success: (d) => `Credit note ${d.creditNote.number} issued`,
  });
  const remove = useWrite({
    write: () => bridge.creditNotes.Delete(id),
    invalidates: touched(invoiceId),
    success: "Credit note deleted",
    onDone: () => navigate(`/invoices/${invoiceId}`),
  });

  const { submit, savingAs } = useDocumentSubmit(form, async (v, how: "draft" | "issue") => {
    const input = creditNoteInput(v, invoiceId);
    if (!note) return create.mutateAsync(input);
    if (how === "draft") return save.mutateAsync(input);
    const go = await confirm({
      title: `Issue credit note ${note.number}?`,
      description: "It cannot be changed or deleted afterwards.",
      confirmLabel: "Issue credit note",
    });
    if (go) await issue.mutateAsync(input);
  });

  async function deleteDraft() {
    if (!note || remove.isPending) return;
    const go = await confirm({
      title: `Delete credit note ${note.number}?`,
      description: "The draft and its lines are removed. This cannot be undone.",
      confirmLabel: "Delete credit note",
      tone: "danger",
    });
    if (go) remove.mutate();
  }

  const sendEmail = useWrite({
    write: (input: bridge.SendCreditNoteInput) => bridge.email.SendCreditNote(input),
    invalidates: [keys.allActivity()],
    success: "Credit note sent",
  });

  // Open and Save share one busy flag.
  const documents = useInFlight<"open" | "save">();
  const pdf = (kind: "open" | "save") =>
    documents.run(kind, async () => {
      if (!note) return;
      try {
        if (kind === "open") {
          await bridge.app.OpenCreditNotePDF(note.id);
        } else {
          const path = await bridge.app.SaveCreditNotePDF(note.id);
          if (path) notifySuccess("PDF saved", path);
        }
      } catch (err) {
        notifyError(err);
      }
    });

  return {
    submit,
    savingAs,
    deleteDraft,
    deleting: remove.isPending,
    pdf,
    pdfBusy: documents.busy,
    sendEmail: sendEmail.mutateAsync,
  };
}

export type CreditNoteActions = ReturnType<typeof useCreditNoteActions>;
