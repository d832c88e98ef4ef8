// The invoice editor's form: what it starts as, what it checks before
// saving, and what it sends.
import type { FieldErrors, Resolver } from "react-hook-form";
import type { Customer, InvoiceDetail, InvoiceInput } from "../../lib/bridge";
import { today } from "../../lib/dates";
import { LONG_TEXT, tooLong } from "../../lib/limits";
import { blankLine, lineFormErrors, lineInputs, lineValues, type LineValues } from "../../components/lines/lineChecks";

export interface InvoiceFormValues {
  customerId: number;
  issueDate: string;
  dueDate: string;
  currencyCode: string;
  status: string;
  notes: string;
  footerOverride: string;
  lines: LineValues[];
}

export function newInvoiceValues(now: string = today()): InvoiceFormValues {
  return {
    customerId: 0,
    issueDate: now,
    dueDate: now,
    currencyCode: "",
    status: "draft",
    notes: "",
    footerOverride: "",
    lines: [blankLine()],
  };
}

/** Paid and void are not choices in the editor: both show, and save, as sent. */
export function editableStatus(status: string): string {
  return status === "paid" || status === "void" ? "sent" : status;
}

export function invoiceValues(detail: InvoiceDetail): InvoiceFormValues {
  const { invoice } = detail;
  return {
    customerId: invoice.customerId,
    issueDate: invoice.issueDate,
    dueDate: invoice.dueDate,
    currencyCode: invoice.currencyCode,
    status: editableStatus(invoice.status),
    notes: invoice.notes ?? "",
    footerOverride: invoice.footerOverride ?? "",
    lines: detail.lines.map(lineValues),
  };
}

const FIELDS = [
  "customerId",
  "issueDate",
  "dueDate",
  "currencyCode",
  "status",
  "notes",
  "footerOverride",
  "lines",
] as const satisfies readonly (keyof InvoiceFormValues)[];

/** One field in a form that compares by value (a picked customer may come back as text). */
function plainField(v: InvoiceFormValues, field: keyof InvoiceFormValues): string {
  if (field === "customerId") return String(Number(v.customerId));
  if (field === "lines") {
    return JSON.stringify(
      (v.lines ?? []).map((l) => [l.description, l.quantity, l.unitPrice, l.discountPercent, l.taxLabel, l.taxRatePercent]),
    );
  }
  return JSON.stringify(v[field]);
}

/** Whether the form still holds what was loaded, field for field. */
export function sameValues(a: InvoiceFormValues, b: InvoiceFormValues): boolean {
  return FIELDS.every((field) => plainField(a, field) === plainField(b, field));
}

/**
 * What the form should hold when the stored invoice changes behind it (a
 * payment, a status change): the fields the user has edited since `before`
 * keep their text, the untouched ones take the new stored value.
 */
export function refreshedValues(
  current: InvoiceFormValues,
  before: InvoiceFormValues,
  after: InvoiceFormValues,
): InvoiceFormValues {
  const merged = { ...after };
  for (const field of FIELDS) {
    if (plainField(current, field) !== plainField(before, field)) {
      (merged as Record<string, unknown>)[field] = current[field];
    }
  }
  return merged;
}

/** The fields whose value differs between two forms. */
export function changedFields(a: InvoiceFormValues, b: InvoiceFormValues): (keyof InvoiceFormValues)[] {
  return FIELDS.filter((field) => plainField(a, field) !== plainField(b, field));
}

export function invoiceInput(values: InvoiceFormValues, markSent = false): InvoiceInput {
  return {
    customerId: Number(values.customerId),
    issueDate: values.issueDate,
    dueDate: values.dueDate,
    currencyCode: values.currencyCode.trim().toUpperCase(),
    status: markSent ? "sent" : editableStatus(values.status),
    notes: values.notes,
    footerOverride: values.footerOverride,
    lines: lineInputs(values.lines),
  };
}

type HeaderField = "customerId" | "issueDate" | "dueDate" | "currencyCode" | "notes" | "footerOverride";

export function headerErrors(values: InvoiceFormValues): Partial<Record<HeaderField, string>> {
  const errors: Partial<Record<HeaderField, string>> = {};
  if (!(Number(values.customerId) > 0)) errors.customerId = "A customer is required";
  if (values.issueDate.trim() === "") errors.issueDate = "An issue date is required";
  if (values.dueDate.trim() === "") errors.dueDate = "A due date is required";
  else if (values.issueDate !== "" && values.dueDate < values.issueDate) {
    errors.dueDate = "Due date cannot be before the issue date";
  }
  if (values.currencyCode.trim() === "") errors.currencyCode = "A currency code is required";
  const notes = tooLong("Notes", values.notes, LONG_TEXT);
  if (notes) errors.notes = notes;
  const footer = tooLong("Footer override", values.footerOverride, LONG_TEXT);
  if (footer) errors.footerOverride = footer;
  return errors;
}

/** The form's checks: header fields and every line, all at once. */
export const invoiceResolver: Resolver<InvoiceFormValues> = async (values) => {
  const errors: Record<string, unknown> = {};
  for (const [field, message] of Object.entries(headerErrors(values))) {
    errors[field] = { type: "validate", message };
  }
  const lines = lineFormErrors(values.lines);
  if (lines) errors.lines = lines;
  if (Object.keys(errors).length === 0) return { values, errors: {} };
  return { values: {}, errors: errors as FieldErrors<InvoiceFormValues> };
};

/** The choices of the customer picker: active customers, plus the invoice's own whatever its state. */
export function customerChoices(all: readonly Customer[], current: number): Customer[] {
  return all.filter((c) => !c.isArchived || c.id === current);
}

export function customerLabel(c: Customer): string {
  return c.isArchived ? `${c.name} (archived)` : c.name;
}
