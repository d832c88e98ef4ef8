import { useState } from "react";
import { useWatch } from "react-hook-form";
import { useQuery } from "@tanstack/react-query";
import { useNavigate } from "react-router";
import { Button } from "../../components/Button";
import { DocumentEditor, DocumentScreen, type StoredDocumentPage } from "../../components/document/DocumentEditor";
import { sameValues } from "../../components/document/documentForm";
import { previewTotals, shownCurrency, type ShownTotals } from "../../components/document/documentTotals";
import { useDocumentForm } from "../../components/document/useDocumentForm";
import { useDocumentSources } from "../../components/document/useDocumentSources";
import { EmailDialog, SMTP_NOTE } from "../../components/EmailDialog";
import { ReadinessBanner } from "../../components/ReadinessBanner";
import type { InvoiceDetail } from "../../lib/bridge";
import { formatDate } from "../../lib/format";
import { keys, queries } from "../../lib/queries";
import { sendReadiness } from "../../lib/readiness";
import { useInvoiceActions } from "./invoiceActions";
import { useInvoiceDefaults } from "./invoiceDefaults";
import { HeaderActions, HeaderCard, LOCKED_ONCE_SENT, lockedOnceSent } from "./InvoiceEditorLayout";
import { invoiceKind, type InvoiceFormValues } from "./invoiceForm";
import { EInvoiceDialog, invoiceEInvoice, useEInvoiceFormat } from "./EInvoiceDialog";
import { PaymentsCard } from "./PaymentsCard";
import { InvoiceCredits } from "../creditnotes/InvoiceCredits";

const STORED: StoredDocumentPage<InvoiceDetail, ReturnType<typeof keys.invoice>> = {
  query: queries.invoice,
  title: "Invoice",
  notFound: "Invoice not found",
  backTo: "/invoices",
};

/** `/invoices/new` and `/invoices/:id`: one editor for a new invoice and for a stored one. */
export function InvoiceEditorScreen() {
  return <DocumentScreen stored={STORED} editor={InvoiceEditor} />;
}

function number(text: string): number {
  const n = Number(text);
  return Number.isFinite(n) ? n : 0;
}

/**
 * The stored figures while the form holds what was loaded; as soon as
 * anything changes (and always for a new invoice), the preview.
 */
function shownTotals(
  values: InvoiceFormValues,
  detail: InvoiceDetail | undefined,
  loaded: InvoiceFormValues | undefined,
): ShownTotals {
  if (!detail || !loaded || !sameValues(values, loaded)) return previewTotals(values);
  const { invoice } = detail;
  return {
    lineTotals: detail.lines.map((l) => l.lineTotal),
    totals: {
      currency: shownCurrency(values),
      subtotal: number(invoice.subtotal),
      tax: number(invoice.taxTotal),
      total: number(invoice.total),
      preview: false,
    },
  };
}

function InvoiceEditor({ detail }: { detail?: InvoiceDetail }) {
  const navigate = useNavigate();
  const invoice = detail?.invoice;
  const isVoid = invoice?.status === "void";
  const hasPayments = (detail?.payments.length ?? 0) > 0;

  const { customers, byId, regional, numbering } = useDocumentSources();
  const locked = lockedOnceSent(invoice, numbering?.lockOnceSent);
  const readiness = useQuery(queries.readiness()).data;
  // Only a stored invoice is exported or sent.
  const { preferred: preferredFormat, format: einvoiceFormat } = useEInvoiceFormat(
    invoice && byId.get(invoice.customerId),
    invoice !== undefined,
  );
  const dateFormat = regional?.dateFormat;
  const numberFormat = regional?.numberFormat;

  const { form, loaded, showSaved } = useDocumentForm(invoiceKind, detail);
  const fields = useInvoiceDefaults(form, { isNew: invoice === undefined, regional, numbering, customers: byId });
  const actions = useInvoiceActions({ form, invoice, onSaved: showSaved });
  const [emailing, setEmailing] = useState(false);
  const [exporting, setExporting] = useState(false);

  const values = useWatch({ control: form.control }) as InvoiceFormValues;
  const { lineTotals, totals } = shownTotals(values, detail, loaded);
  const toList = () => navigate("/invoices");
  const saving = actions.savingAs !== null;
  const title = invoice ? `Invoice ${invoice.number}` : "New invoice";

  return (
    <DocumentEditor
      form={form}
      title={title}
      description={
        invoice
          ? `${invoice.customerName} · ${formatDate(invoice.issueDate, dateFormat)}`
          : "Number is assigned on save."
      }
      actions={
        <HeaderActions
          invoice={invoice}
          hasPayments={hasPayments}
          locked={locked}
          actions={actions}
          send={sendReadiness(readiness)}
          onEmail={() => setEmailing(true)}
          onEInvoice={() => setExporting(true)}
        />
      }
      banner={<ReadinessBanner />}
      onSubmit={actions.submit("form")}
      readOnly={isVoid || locked}
      cards={
        <HeaderCard
          form={form}
          invoice={invoice}
          hasPayments={hasPayments}
          customers={customers}
          fields={fields}
          homeCurrency={regional?.defaultCurrency}
        />
      }
      lineTotals={lineTotals}
      numberFormat={numberFormat}
      notes={{
        label: "Notes (visible on invoice)",
        placeholder: "Optional notes shown on the invoice.",
        footerPlaceholder: "Override the default footer for this invoice only.",
      }}
      totals={{
        ...totals,
        paid: invoice
          ? { currency: invoice.currencyCode, amountPaid: invoice.amountPaid, balance: invoice.balance }
          : undefined,
        numberFormat,
      }}
      after={
        detail ? (
          <>
            <PaymentsCard
              invoice={detail.invoice}
              payments={detail.payments}
              dateFormat={dateFormat}
              numberFormat={numberFormat}
            />
            <InvoiceCredits invoice={detail.invoice} numberFormat={numberFormat} />
          </>
        ) : null
      }
      bar={{
        note: isVoid
          ? "This invoice is void and can't be edited. Use Unvoid to restore it as a draft."
          : locked
            ? LOCKED_ONCE_SENT
            : null,
        busy: saving,
        onCancel: toList,
        extra: invoice ? null : (
          <Button variant="outline" disabled={saving} onClick={() => void actions.submit("sent")()}>
            {actions.savingAs === "sent" ? "Saving…" : "Save & mark Sent"}
          </Button>
        ),
        submitLabel:
          isVoid || locked
            ? null
            : actions.savingAs === "form"
              ? "Saving…"
              : invoice
                ? "Save changes"
                : "Save as Draft",
      }}
    >
      {invoice ? (
        <EInvoiceDialog
          open={exporting}
          onOpenChange={setExporting}
          document={invoiceEInvoice(invoice.id, invoice.number)}
          format={einvoiceFormat}
        />
      ) : null}
      {invoice ? (
        <EmailDialog
          open={emailing}
          onOpenChange={setEmailing}
          title={`Email invoice ${invoice.number}`}
          description={SMTP_NOTE}
          defaults={{
            to: invoice.customerEmail ?? "",
            subject: `Invoice ${invoice.number}`,
            message: `Hi,\n\nPlease find attached invoice ${invoice.number}.\n\nThank you.\n`,
          }}
          einvoice={{ format: einvoiceFormat, attach: preferredFormat !== "" }}
          onSend={(v) =>
            actions.sendEmail({
              invoiceId: invoice.id,
              to: v.to,
              cc: v.cc,
              subject: v.subject,
              bodyText: v.message,
              einvoiceFormat: v.einvoiceFormat,
            })
          }
        />
      ) : null}
    </DocumentEditor>
  );
}
