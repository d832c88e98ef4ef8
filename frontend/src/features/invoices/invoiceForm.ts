// The invoice editor's form: what it starts as, what it checks before
// saving beyond every document's checks, and what it sends.
import type { InvoiceDetail, InvoiceInput } from "../../lib/bridge";
import { today } from "../../lib/dates";
import { blankLine, lineInputs, lineValues } from "../../components/lines/lineChecks";
import { documentResolver, type DocumentValues, type FieldProblems } from "../../components/document/documentForm";
import type { DocumentKind } from "../../components/document/useDocumentForm";

/** What an e-invoice needs beyond the form's fields, kept as stored so a save never drops it. */
export type InvoiceEInvoiceData = Pick<
  InvoiceInput,
  | "buyerReference"
  | "orderReference"
  | "deliveryDate"
  | "periodStart"
  | "periodEnd"
  | "taxCurrencyCode"
  | "taxExchangeRate"
  | "vatExemptions"
>;

export interface InvoiceFormValues extends DocumentValues {
  issueDate: string;
  dueDate: string;
  status: string;
  einvoice: InvoiceEInvoiceData;
}

/** The e-invoice texts of an invoice that has none. */
export function noEInvoiceTexts(): Omit<InvoiceEInvoiceData, "vatExemptions"> {
  return {
    buyerReference: "",
    orderReference: "",
    deliveryDate: "",
    periodStart: "",
    periodEnd: "",
    taxCurrencyCode: "",
    taxExchangeRate: "",
  };
}

export function noEInvoiceData(): InvoiceEInvoiceData {
  return { ...noEInvoiceTexts(), vatExemptions: [] };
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
    einvoice: noEInvoiceData(),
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
    einvoice: {
      buyerReference: invoice.buyerReference,
      orderReference: invoice.orderReference,
      deliveryDate: invoice.deliveryDate,
      periodStart: invoice.periodStart,
      periodEnd: invoice.periodEnd,
      taxCurrencyCode: invoice.taxCurrencyCode,
      taxExchangeRate: invoice.taxExchangeRate,
      vatExemptions: detail.vatExemptions,
    },
  };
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
    ...values.einvoice,
  };
}

export function dateErrors(values: InvoiceFormValues): FieldProblems<InvoiceFormValues> {
  const errors: FieldProblems<InvoiceFormValues> = {};
  if (values.issueDate.trim() === "") errors.issueDate = "An issue date is required";
  if (values.dueDate.trim() === "") errors.dueDate = "A due date is required";
  else if (values.issueDate !== "" && values.dueDate < values.issueDate) {
    errors.dueDate = "Due date cannot be before the issue date";
  }
  return errors;
}

export const invoiceKind: DocumentKind<InvoiceFormValues, InvoiceDetail> = {
  blank: () => newInvoiceValues(),
  stored: invoiceValues,
  resolver: documentResolver(dateErrors),
};
