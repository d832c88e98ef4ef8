// The credit note editor's form: what it starts as (a stored note, or the
// lines of the invoice it corrects), what it checks beyond every document's
// checks, and what it sends.
import type { CreditNoteDetail, CreditNoteInput, InvoiceDetail } from "../../lib/bridge";
import { today } from "../../lib/dates";
import { LONG_TEXT, tooLong } from "../../lib/limits";
import { lineInputs, lineValues, type LineValues } from "../../components/lines/lineChecks";
import {
  documentResolver,
  exemptionInputs,
  exemptionValues,
  type DocumentValues,
  type FieldProblems,
} from "../../components/document/documentForm";
import type { DocumentKind } from "../../components/document/useDocumentForm";

/** A line of the form, with the invoice line it credits (absent or 0 for one the user added). */
export interface CreditLineValues extends LineValues {
  invoiceLineId?: number;
}

export interface CreditNoteFormValues extends DocumentValues {
  issueDate: string;
  reason: string;
  lines: CreditLineValues[];
}

/** A new partial credit: every line of the invoice, for the user to remove or change. */
export function fromInvoiceValues(detail: InvoiceDetail, now: string = today()): CreditNoteFormValues {
  const { invoice } = detail;
  return {
    customerId: invoice.customerId,
    currencyCode: invoice.currencyCode,
    issueDate: now,
    reason: "",
    notes: "",
    footerOverride: "",
    lines: detail.lines.map((l) => ({ ...lineValues(l), invoiceLineId: l.id })),
    vatExemptions: exemptionValues(detail.vatExemptions),
  };
}

export function creditNoteValues(detail: CreditNoteDetail): CreditNoteFormValues {
  const { creditNote: note } = detail;
  return {
    customerId: note.customerId,
    currencyCode: note.currencyCode,
    issueDate: note.issueDate,
    reason: note.reason ?? "",
    notes: note.notes ?? "",
    footerOverride: note.footerOverride ?? "",
    lines: detail.lines.map((l) => ({ ...lineValues(l), invoiceLineId: l.invoiceLineId })),
    vatExemptions: exemptionValues(detail.vatExemptions),
  };
}

export function creditNoteInput(values: CreditNoteFormValues, invoiceId: number): CreditNoteInput {
  const lines = lineInputs(values.lines).map((line, i) => ({
    ...line,
    invoiceLineId: values.lines[i].invoiceLineId ?? 0,
  }));
  return {
    invoiceId,
    full: false,
    issueDate: values.issueDate,
    reason: values.reason.trim(),
    notes: values.notes,
    footerOverride: values.footerOverride,
    lines,
    vatExemptions: exemptionInputs(values),
  };
}

/** Credit in full: the backend copies every line of the invoice. */
export function fullCreditInput(invoiceId: number): CreditNoteInput {
  return {
    invoiceId,
    full: true,
    issueDate: "",
    reason: "",
    notes: "",
    footerOverride: "",
    lines: [],
    vatExemptions: [],
  };
}

export function creditNoteErrors(values: CreditNoteFormValues): FieldProblems<CreditNoteFormValues> {
  const errors: FieldProblems<CreditNoteFormValues> = {};
  if (values.issueDate.trim() === "") errors.issueDate = "An issue date is required";
  const reason = tooLong("Reason", values.reason, LONG_TEXT);
  if (reason) errors.reason = reason;
  return errors;
}

const resolver = documentResolver(creditNoteErrors);

/** The form of a credit note that starts as `start`: a stored note's values, or its invoice's lines. */
export function creditNoteKind(start: CreditNoteFormValues): DocumentKind<CreditNoteFormValues, CreditNoteDetail> {
  return { blank: () => start, stored: creditNoteValues, resolver };
}
