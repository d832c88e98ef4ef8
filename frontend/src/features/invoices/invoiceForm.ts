// The invoice editor's form: what it starts as, what it checks before
// saving beyond every document's checks, and what it sends.
import type { InvoiceDetail, InvoiceInput } from "../../lib/bridge";
import { today } from "../../lib/dates";
import { SHORT_TEXT, tooLong } from "../../lib/limits";
import { blankLine, lineInputs, lineValues } from "../../components/lines/lineChecks";
import {
  documentResolver,
  exemptionInputs,
  exemptionValues,
  type DocumentValues,
  type FieldProblems,
} from "../../components/document/documentForm";
import type { DocumentKind } from "../../components/document/useDocumentForm";

export interface InvoiceFormValues extends DocumentValues {
  issueDate: string;
  dueDate: string;
  status: string;
  buyerReference: string;
  orderReference: string;
  /** Whether the delivery is told as a date or as a service period. */
  deliveryKind: "date" | "period";
  deliveryDate: string;
  periodStart: string;
  periodEnd: string;
  taxCurrencyCode: string;
  taxExchangeRate: string;
}

/** The e-invoice texts of an invoice that has none, as stored and as sent. */
export function noEInvoiceTexts(): Pick<
  InvoiceInput,
  | "buyerReference"
  | "orderReference"
  | "deliveryDate"
  | "periodStart"
  | "periodEnd"
  | "taxCurrencyCode"
  | "taxExchangeRate"
> {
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

/** What an invoice without e-invoice details sends beside its own fields. */
export function noEInvoiceData(): ReturnType<typeof noEInvoiceTexts> & Pick<InvoiceInput, "vatExemptions"> {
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
    ...noEInvoiceTexts(),
    deliveryKind: "date",
    vatExemptions: {},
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
    buyerReference: invoice.buyerReference,
    orderReference: invoice.orderReference,
    deliveryKind: invoice.periodStart || invoice.periodEnd ? "period" : "date",
    deliveryDate: invoice.deliveryDate,
    periodStart: invoice.periodStart,
    periodEnd: invoice.periodEnd,
    taxCurrencyCode: invoice.taxCurrencyCode,
    taxExchangeRate: invoice.taxExchangeRate,
    vatExemptions: exemptionValues(detail.vatExemptions),
  };
}

export function invoiceInput(values: InvoiceFormValues, markSent = false): InvoiceInput {
  const period = values.deliveryKind === "period";
  const taxCurrency = values.taxCurrencyCode.trim().toUpperCase();
  const currency = values.currencyCode.trim().toUpperCase();
  // A VAT currency the same as the invoice's, or left behind after the currency changed back, says nothing.
  const foreign = taxCurrency !== "" && taxCurrency !== currency;
  return {
    customerId: Number(values.customerId),
    issueDate: values.issueDate,
    dueDate: values.dueDate,
    currencyCode: currency,
    status: markSent ? "sent" : editableStatus(values.status),
    notes: values.notes,
    footerOverride: values.footerOverride,
    lines: lineInputs(values.lines),
    buyerReference: values.buyerReference.trim(),
    orderReference: values.orderReference.trim(),
    deliveryDate: period ? "" : values.deliveryDate,
    periodStart: period ? values.periodStart : "",
    periodEnd: period ? values.periodEnd : "",
    taxCurrencyCode: foreign ? taxCurrency : "",
    taxExchangeRate: foreign ? values.taxExchangeRate.trim() : "",
    vatExemptions: exemptionInputs(values),
  };
}

const RATE = /^\d{1,12}(\.\d{1,6})?$/;

export function invoiceErrors(values: InvoiceFormValues): FieldProblems<InvoiceFormValues> {
  const errors: FieldProblems<InvoiceFormValues> = {};
  if (values.issueDate.trim() === "") errors.issueDate = "An issue date is required";
  if (values.dueDate.trim() === "") errors.dueDate = "A due date is required";
  else if (values.issueDate !== "" && values.dueDate < values.issueDate) {
    errors.dueDate = "Due date cannot be before the issue date";
  }
  for (const field of ["buyerReference", "orderReference"] as const) {
    const problem = tooLong(
      field === "buyerReference" ? "Buyer reference" : "Order reference",
      values[field],
      SHORT_TEXT,
    );
    if (problem) errors[field] = problem;
  }
  if (values.deliveryKind === "period" && values.periodStart !== "" && values.periodEnd !== "") {
    if (values.periodEnd < values.periodStart) errors.periodEnd = "The period cannot end before it starts";
  }
  const taxCurrency = values.taxCurrencyCode.trim();
  if (taxCurrency !== "" && !/^[A-Za-z]{3}$/.test(taxCurrency)) {
    errors.taxCurrencyCode = "Use a 3-letter ISO code (e.g. EUR)";
  }
  const rate = values.taxExchangeRate.trim();
  if (rate !== "" && (!RATE.test(rate) || Number(rate) === 0)) {
    errors.taxExchangeRate = "The exchange rate must be a plain number above 0 (e.g. 0.9215)";
  }
  return errors;
}

export const invoiceKind: DocumentKind<InvoiceFormValues, InvoiceDetail> = {
  blank: () => newInvoiceValues(),
  stored: invoiceValues,
  resolver: documentResolver(invoiceErrors),
};
