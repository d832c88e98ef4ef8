import { useState } from "react";
import { useWatch, type UseFormReturn } from "react-hook-form";
import { useQuery } from "@tanstack/react-query";
import { Link, useNavigate, useSearchParams } from "react-router";
import { Download, ExternalLink, FileCode2, Mail, Trash2 } from "lucide-react";
import { Button } from "../../components/Button";
import { Card } from "../../components/Card";
import { EmailDialog, SMTP_NOTE } from "../../components/EmailDialog";
import { Tooltip } from "../../components/Tooltip";
import {
  BackButton,
  DocumentEditor,
  DocumentScreen,
  type StoredDocumentPage,
} from "../../components/document/DocumentEditor";
import { sameValues } from "../../components/document/documentForm";
import { previewTotals, shownCurrency, type ShownTotals } from "../../components/document/documentTotals";
import { useDocumentForm } from "../../components/document/useDocumentForm";
import { Field, Input, Textarea } from "../../components/Field";
import { PageHeader } from "../../components/PageHeader";
import { StatusBadge } from "../../components/StatusBadge";
import type { CreditNote, CreditNoteDetail, InvoiceDetail } from "../../lib/bridge";
import { errorText } from "../../lib/errors";
import { formatDate } from "../../lib/format";
import { keys, queries } from "../../lib/queries";
import { routeId } from "../../lib/routing";
import { creditNoteEInvoice, EInvoiceDialog, useEInvoiceFormat } from "../invoices/EInvoiceDialog";
import { useDocumentSources } from "../../components/document/useDocumentSources";
import { useCreditNoteActions, type CreditNoteActions } from "./creditNoteActions";
import { creditNoteKind, creditNoteValues, fromInvoiceValues, type CreditNoteFormValues } from "./creditNoteForm";
import { RefundsCard } from "./RefundsCard";

const STORED: StoredDocumentPage<CreditNoteDetail, ReturnType<typeof keys.creditNote>> = {
  query: queries.creditNote,
  title: "Credit note",
  notFound: "Credit note not found",
  backTo: "/credit-notes",
};

export const ISSUED_IS_FINAL = "Issued credit notes are final.";

/** `/credit-notes/:id`, and `/credit-notes/new?invoice=…` for a partial credit of that invoice. */
export function CreditNoteEditorScreen() {
  return <DocumentScreen stored={STORED} editor={CreditNotePage} />;
}

function CreditNotePage({ detail }: { detail?: CreditNoteDetail }) {
  return detail ? <CreditNoteEditor detail={detail} invoiceId={detail.creditNote.invoiceId} /> : <NewCreditNote />;
}

/** A new credit note is always of an invoice: its lines are where the form starts. */
function NewCreditNote() {
  const invoiceId = routeId(useSearchParams()[0].get("invoice") ?? undefined);
  const valid = invoiceId !== undefined && Number.isSafeInteger(invoiceId) && invoiceId > 0;
  const { data, error } = useQuery(queries.invoice(valid ? invoiceId : undefined));
  if (valid && data) return <CreditNoteEditor invoice={data} invoiceId={invoiceId} />;
  return (
    <>
      <PageHeader title="New credit note" actions={<BackButton to="/credit-notes" />} />
      <p role={valid && !error ? undefined : "alert"} className="px-8 py-16 text-center text-sm text-muted">
        {!valid
          ? "A credit note is started from its invoice: open the invoice and choose Issue credit note."
          : error
            ? errorText(error)
            : "Loading…"}
      </p>
    </>
  );
}

function number(text: string): number {
  const n = Number(text);
  return Number.isFinite(n) ? n : 0;
}

/** The stored figures while the form holds what was loaded; the preview once anything changes. */
function shownTotals(
  values: CreditNoteFormValues,
  detail: CreditNoteDetail | undefined,
  loaded: CreditNoteFormValues | undefined,
): ShownTotals {
  if (!detail || !loaded || !sameValues(values, loaded)) return previewTotals(values);
  const { creditNote: note } = detail;
  return {
    lineTotals: detail.lines.map((l) => l.lineTotal),
    totals: {
      currency: shownCurrency(values),
      subtotal: number(note.subtotal),
      tax: number(note.taxTotal),
      total: number(note.total),
      preview: false,
    },
  };
}

interface EditorProps {
  invoiceId: number;
  /** The stored credit note. */
  detail?: CreditNoteDetail;
  /** The invoice a new credit note starts from. */
  invoice?: InvoiceDetail;
}

function CreditNoteEditor({ detail, invoice, invoiceId }: EditorProps) {
  const navigate = useNavigate();
  const note = detail?.creditNote;
  const issued = note?.status === "issued";
  const regional = useQuery(queries.regional()).data;
  // Its balance decides whether a refund is owed.
  const corrected = useQuery({ ...queries.invoice(invoiceId), enabled: issued }).data?.invoice;
  const dateFormat = regional?.dateFormat;
  const numberFormat = regional?.numberFormat;

  // The form starts once, from what this editor was opened with.
  const [kind] = useState(() => creditNoteKind(detail ? creditNoteValues(detail) : fromInvoiceValues(invoice!)));
  const { form, loaded, showSaved } = useDocumentForm(kind, detail);
  const actions = useCreditNoteActions({ form, invoiceId, note, onSaved: showSaved });
  const values = useWatch({ control: form.control }) as CreditNoteFormValues;
  const { lineTotals, totals } = shownTotals(values, detail, loaded);
  const saving = actions.savingAs !== null;
  const source = note ?? invoice?.invoice;
  const title = note ? `Credit note ${note.number}` : "New credit note";
  const [emailing, setEmailing] = useState(false);
  const [exporting, setExporting] = useState(false);
  const { byId } = useDocumentSources();
  const einvoice = useEInvoiceFormat(note && byId.get(note.customerId), issued);

  return (
    <DocumentEditor
      form={form}
      title={title}
      description={
        note
          ? `${note.customerName} · ${formatDate(note.issueDate, dateFormat)}`
          : "Remove or change the lines to credit only part of the invoice. The number is assigned on save."
      }
      actions={
        <HeaderActions
          note={note}
          actions={actions}
          saving={saving}
          onEmail={() => setEmailing(true)}
          onEInvoice={() => setExporting(true)}
        />
      }
      onSubmit={actions.submit("draft")}
      readOnly={issued}
      cards={
        <HeaderCard
          form={form}
          note={note}
          invoiceNumber={note?.invoiceNumber ?? invoice?.invoice.number ?? ""}
          invoiceIssueDate={note?.invoiceIssueDate ?? invoice?.invoice.issueDate ?? ""}
          invoiceId={invoiceId}
          customerName={source?.customerName ?? ""}
          dateFormat={dateFormat}
        />
      }
      lineTotals={lineTotals}
      numberFormat={numberFormat}
      notes={{
        label: "Notes (visible on the credit note)",
        footerPlaceholder: "Override the default footer for this credit note only.",
      }}
      totals={{ ...totals, totalLabel: "Total credited", numberFormat }}
      after={
        detail && issued && corrected ? (
          <RefundsCard
            note={detail.creditNote}
            refunds={detail.refunds}
            invoice={corrected}
            dateFormat={dateFormat}
            numberFormat={numberFormat}
          />
        ) : null
      }
      bar={{
        note: issued ? ISSUED_IS_FINAL : null,
        busy: saving,
        onCancel: () => navigate(note ? "/credit-notes" : `/invoices/${invoiceId}`),
        extra:
          note && !issued ? (
            <Button variant="outline" disabled={saving} onClick={() => void actions.submit("issue")()}>
              {actions.savingAs === "issue" ? "Issuing…" : "Issue"}
            </Button>
          ) : null,
        submitLabel: issued ? null : actions.savingAs === "draft" ? "Saving…" : "Save draft",
      }}
    >
      {note && issued ? (
        <EInvoiceDialog
          open={exporting}
          onOpenChange={setExporting}
          document={creditNoteEInvoice(note.id, note.number)}
          format={einvoice.format}
        />
      ) : null}
      {note ? (
        <EmailDialog
          open={emailing}
          onOpenChange={setEmailing}
          title={`Email credit note ${note.number}`}
          description={SMTP_NOTE}
          defaults={{
            to: note.customerEmail ?? "",
            subject: `Credit note ${note.number}`,
            message: `Hi,\n\nPlease find attached credit note ${note.number} for invoice ${note.invoiceNumber}.\n\nThank you.\n`,
          }}
          onSend={(v) =>
            actions.sendEmail({
              creditNoteId: note.id,
              to: v.to,
              cc: v.cc,
              subject: v.subject,
              bodyText: v.message,
            })
          }
        />
      ) : null}
    </DocumentEditor>
  );
}

interface HeaderActionsProps {
  note: CreditNote | undefined;
  actions: CreditNoteActions;
  saving: boolean;
  onEmail: () => void;
  onEInvoice: () => void;
}

function HeaderActions({ note, actions, saving, onEmail, onEInvoice }: HeaderActionsProps) {
  const draft = note?.status === "draft";
  return (
    <>
      <BackButton to="/credit-notes" size="sm" />
      {note ? (
        <>
          <Button size="sm" variant="ghost" disabled={actions.pdfBusy} onClick={() => void actions.pdf("open")}>
            <ExternalLink aria-hidden="true" />
            Open PDF
          </Button>
          <Button size="sm" variant="ghost" disabled={actions.pdfBusy} onClick={() => void actions.pdf("save")}>
            <Download aria-hidden="true" />
            Save PDF
          </Button>
          <Tooltip
            content={draft ? "Issue the credit note before saving its e-invoice" : "Check and save an e-invoice"}
          >
            <Button size="sm" variant="ghost" disabled={draft} onClick={onEInvoice}>
              <FileCode2 aria-hidden="true" />
              Save e-invoice
            </Button>
          </Tooltip>
          <Tooltip content={draft ? "Issue the credit note before emailing it" : "Email credit note"}>
            <Button size="sm" variant="ghost" disabled={draft} onClick={onEmail}>
              <Mail aria-hidden="true" />
              Email
            </Button>
          </Tooltip>
        </>
      ) : null}
      {draft ? (
        <Button
          size="sm"
          variant="ghost"
          disabled={actions.deleting || saving}
          className="hover:border-danger/40 hover:text-danger"
          onClick={() => void actions.deleteDraft()}
        >
          <Trash2 aria-hidden="true" />
          Delete
        </Button>
      ) : null}
    </>
  );
}

interface HeaderCardProps {
  form: UseFormReturn<CreditNoteFormValues>;
  note: CreditNote | undefined;
  invoiceId: number;
  invoiceNumber: string;
  invoiceIssueDate: string;
  customerName: string;
  dateFormat: string | undefined;
}

function HeaderCard({
  form,
  note,
  invoiceId,
  invoiceNumber,
  invoiceIssueDate,
  customerName,
  dateFormat,
}: HeaderCardProps) {
  const { register, formState } = form;
  const errors = formState.errors;
  return (
    <Card title="Credit note" aside={note ? <StatusBadge status={note.status} /> : undefined}>
      <div className="grid grid-cols-2 items-start gap-x-4 gap-y-4 lg:grid-cols-4">
        <div className="col-span-2 flex flex-col gap-1 text-sm">
          <span className="text-[13px] font-medium text-ink-soft">Corrects invoice</span>
          <span className="text-ink">
            <Link to={`/invoices/${invoiceId}`} className="font-mono font-medium text-accent-deep hover:underline">
              {invoiceNumber}
            </Link>{" "}
            of {formatDate(invoiceIssueDate, dateFormat)} · {customerName}
          </span>
        </div>
        <Field label="Issue date *" error={errors.issueDate?.message}>
          <Input type="date" {...register("issueDate")} />
        </Field>
        <Field label="Currency">
          <Input readOnly value={form.getValues("currencyCode")} />
        </Field>
        <Field label="Reason" error={errors.reason?.message} className="col-span-2 lg:col-span-4">
          <Textarea
            rows={2}
            placeholder="Why the invoice is corrected, printed on the credit note."
            {...register("reason")}
          />
        </Field>
      </div>
    </Card>
  );
}
