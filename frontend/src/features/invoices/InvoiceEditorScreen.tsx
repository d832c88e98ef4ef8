import { useId, useMemo, useState } from "react";
import { useForm, useWatch } from "react-hook-form";
import { useQuery } from "@tanstack/react-query";
import { useNavigate, useParams } from "react-router";
import { ArrowLeft } from "lucide-react";
import { Button } from "../../components/Button";
import { EmailDialog, SMTP_NOTE } from "../../components/EmailDialog";
import { PageHeader } from "../../components/PageHeader";
import { ReadinessBanner } from "../../components/ReadinessBanner";
import type { InvoiceDetail } from "../../lib/bridge";
import { errorText } from "../../lib/errors";
import { formatDate } from "../../lib/format";
import { queries } from "../../lib/queries";
import { sendReadiness } from "../../lib/readiness";
import { routeId } from "../../lib/routing";
import { centsToNumber, invoiceTotals } from "../../lib/totals";
import { useInvoiceActions } from "./invoiceActions";
import { useInvoiceDefaults } from "./invoiceDefaults";
import { BottomBar, HeaderActions, HeaderCard, NotesAndTotals } from "./InvoiceEditorLayout";
import {
  customerChoices,
  invoiceResolver,
  invoiceValues,
  newInvoiceValues,
  sameValues,
  type InvoiceFormValues,
} from "./invoiceForm";
import { LineItemsEditor } from "../../components/lines/LineItemsEditor";
import { PaymentsCard } from "./PaymentsCard";
import type { TotalsBoxProps } from "../../components/lines/TotalsBox";
import { useStoredValues } from "./useStoredValues";

const ALL_CUSTOMERS = { search: "", includeArchived: true };

/** `/invoices/new` and `/invoices/:id`: one editor for a new invoice and for a stored one. */
export function InvoiceEditorScreen() {
  const id = routeId(useParams().id);
  // A fresh editor per invoice: nothing typed for one carries over to the next.
  return id === undefined ? <InvoiceEditor key="new" /> : <StoredInvoice key={id} id={id} />;
}

function StoredInvoice({ id }: { id: number }) {
  const navigate = useNavigate();
  const valid = Number.isSafeInteger(id) && id > 0;
  const { data, error, isPending } = useQuery(queries.invoice(valid ? id : undefined));
  if (valid && data) return <InvoiceEditor detail={data} />;
  return (
    <>
      <PageHeader
        title="Invoice"
        actions={
          <Button variant="ghost" onClick={() => navigate("/invoices")}>
            <ArrowLeft aria-hidden="true" />
            Back
          </Button>
        }
      />
      {!valid || error ? (
        <p role="alert" className="px-8 py-16 text-center text-sm text-danger">
          {valid ? errorText(error) : "Invoice not found"}
        </p>
      ) : isPending ? (
        <p className="px-8 py-16 text-center text-sm text-muted">Loading…</p>
      ) : null}
    </>
  );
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
): { lineTotals: (number | string)[]; totals: Omit<TotalsBoxProps, "paid" | "numberFormat"> } {
  const currency = (values.currencyCode ?? "").trim().toUpperCase();
  if (detail && loaded && sameValues(values, loaded)) {
    const { invoice } = detail;
    return {
      lineTotals: detail.lines.map((l) => l.lineTotal),
      totals: {
        currency,
        subtotal: number(invoice.subtotal),
        tax: number(invoice.taxTotal),
        total: number(invoice.total),
        preview: false,
      },
    };
  }
  const preview = invoiceTotals(values.lines ?? []);
  return {
    lineTotals: preview.lines.map((l) => centsToNumber(l.total)),
    totals: {
      currency,
      subtotal: centsToNumber(preview.subtotal),
      tax: centsToNumber(preview.tax),
      total: centsToNumber(preview.total),
      preview: true,
    },
  };
}

function InvoiceEditor({ detail }: { detail?: InvoiceDetail }) {
  const navigate = useNavigate();
  const formId = useId();
  const invoice = detail?.invoice;
  const isVoid = invoice?.status === "void";
  const hasPayments = (detail?.payments.length ?? 0) > 0;

  const customers = useQuery(queries.customers(ALL_CUSTOMERS)).data;
  const regional = useQuery(queries.regional()).data;
  const numbering = useQuery(queries.invoiceNumber()).data;
  const readiness = useQuery(queries.readiness()).data;
  const dateFormat = regional?.dateFormat;
  const numberFormat = regional?.numberFormat;

  const loaded = useMemo(() => (detail ? invoiceValues(detail) : undefined), [detail]);
  const form = useForm<InvoiceFormValues>({
    defaultValues: loaded ?? newInvoiceValues(),
    resolver: invoiceResolver,
    mode: "onSubmit",
    reValidateMode: "onChange",
  });
  const showSaved = useStoredValues(form, loaded);
  const byId = useMemo(() => new Map((customers ?? []).map((c) => [c.id, c])), [customers]);
  const fields = useInvoiceDefaults(form, { isNew: invoice === undefined, regional, numbering, customers: byId });
  const actions = useInvoiceActions({ form, invoice, onSaved: showSaved });
  const [emailing, setEmailing] = useState(false);

  const values = useWatch({ control: form.control }) as InvoiceFormValues;
  const { lineTotals, totals } = shownTotals(values, detail, loaded);
  const toList = () => navigate("/invoices");

  return (
    <div className="flex min-h-full flex-col">
      <PageHeader
        title={invoice ? `Invoice ${invoice.number}` : "New invoice"}
        description={
          invoice ? `${invoice.customerName} · ${formatDate(invoice.issueDate, dateFormat)}` : "Number is assigned on save."
        }
        actions={
          <HeaderActions
            invoice={invoice}
            hasPayments={hasPayments}
            actions={actions}
            send={sendReadiness(readiness)}
            onBack={toList}
            onEmail={() => setEmailing(true)}
          />
        }
      />
      <ReadinessBanner />

      <div className="mx-auto flex w-full max-w-[1180px] flex-1 flex-col gap-5 px-8 py-6">
        {/* The payments and their dialog stay outside this form: a dialog's submit must not save the invoice. */}
        <form
          id={formId}
          noValidate
          onSubmit={actions.submit(false)}
          aria-label={invoice ? `Invoice ${invoice.number}` : "New invoice"}
          className="flex flex-col gap-5"
        >
          <fieldset disabled={isVoid} className="contents">
            <HeaderCard
              form={form}
              invoice={invoice}
              hasPayments={hasPayments}
              choices={customerChoices(customers ?? [], invoice?.customerId ?? 0)}
              fields={fields}
            />
            <LineItemsEditor form={form} lineTotals={lineTotals} numberFormat={numberFormat} disabled={isVoid} />
            <NotesAndTotals
              form={form}
              totals={{
                ...totals,
                paid: invoice
                  ? { currency: invoice.currencyCode, amountPaid: invoice.amountPaid, balance: invoice.balance }
                  : undefined,
                numberFormat,
              }}
            />
          </fieldset>
        </form>

        {detail ? (
          <PaymentsCard
            invoice={detail.invoice}
            payments={detail.payments}
            dateFormat={dateFormat}
            numberFormat={numberFormat}
          />
        ) : null}
      </div>

      <BottomBar
        invoice={invoice}
        formId={formId}
        savingAs={actions.savingAs}
        onCancel={toList}
        onMarkSent={() => void actions.submit(true)()}
      />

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
          onSend={(v) =>
            actions.sendEmail({ invoiceId: invoice.id, to: v.to, cc: v.cc, subject: v.subject, bodyText: v.message })
          }
        />
      ) : null}
    </div>
  );
}
