// Records of the credit note screens' tests: an invoice with two lines, and
// credit notes of it; each test changes what it needs.
import { noEInvoiceTexts } from "../features/invoices/invoiceForm";
import type { CreditNote, CreditNoteDetail, Invoice, InvoiceDetail, Line } from "../lib/bridge";

export function invoiceRecord(over: Partial<Invoice> = {}): Invoice {
  return {
    id: 7,
    number: "INV-0007",
    customerId: 1,
    customerName: "Acme Ltd",
    customerEmail: "billing@acme.test",
    customerBillingAddress: "",
    issueDate: "2026-04-01",
    dueDate: "2026-05-01",
    currencyCode: "EUR",
    status: "sent",
    subtotal: "300",
    taxTotal: "30",
    total: "330",
    amountPaid: "0",
    amountCredited: "0",
    amountRefunded: "0",
    balance: "330",
    notes: null,
    footerOverride: null,
    ...noEInvoiceTexts(),
    ...over,
  };
}

function line(id: number, description: string, unitPrice: string): Line {
  return {
    id,
    invoiceId: 7,
    description,
    quantity: "1",
    unitPrice,
    discountPercent: "0",
    taxLabel: "VAT",
    taxRatePercent: "10",
    lineSubtotal: unitPrice,
    lineTax: String(Number(unitPrice) / 10),
    lineTotal: String(Number(unitPrice) * 1.1),
    unitCode: "C62",
    vatCategory: "",
  };
}

export const INVOICE_LINES = [line(70, "Design work", "100"), line(71, "Hosting", "200")];

export function invoiceDetail(over: Partial<Invoice> = {}): InvoiceDetail {
  return { invoice: invoiceRecord(over), lines: INVOICE_LINES, payments: [], vatExemptions: [] };
}

export function creditNoteRecord(over: Partial<CreditNote> = {}): CreditNote {
  return {
    id: 31,
    number: "CN-0001",
    invoiceId: 7,
    invoiceNumber: "INV-0007",
    invoiceIssueDate: "2026-04-01",
    customerId: 1,
    customerName: "Acme Ltd",
    customerEmail: "billing@acme.test",
    customerBillingAddress: "",
    issueDate: "2026-04-20",
    currencyCode: "EUR",
    status: "draft",
    subtotal: "100",
    taxTotal: "10",
    total: "110",
    amountRefunded: "0",
    reason: "Design work was not delivered",
    notes: null,
    footerOverride: null,
    issuedAt: "",
    ...over,
  };
}

export function creditNoteDetail(over: Partial<CreditNote> = {}): CreditNoteDetail {
  const [first] = INVOICE_LINES;
  return {
    creditNote: creditNoteRecord(over),
    lines: [{ ...first, id: 310, creditNoteId: 31, invoiceLineId: first.id }],
    refunds: [],
    vatExemptions: [],
  };
}
