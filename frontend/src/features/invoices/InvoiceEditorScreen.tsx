import { useId, useMemo, useState, type ReactNode } from "react";
import { useForm, useWatch, type FieldErrors } from "react-hook-form";
import { useQuery } from "@tanstack/react-query";
import { useNavigate, useParams } from "react-router";
import { toast } from "sonner";
import { ArrowLeft, Ban, Download, ExternalLink, Mail, RotateCcw, Trash2 } from "lucide-react";
import { routeId } from "../../app/routes";
import { Button } from "../../components/Button";
import { useConfirm } from "../../components/Confirm";
import { EmailDialog } from "../../components/EmailDialog";
import { CurrencyInput, Field, Input, Select, Textarea } from "../../components/Field";
import { PageHeader } from "../../components/PageHeader";
import { ReadinessBanner } from "../../components/ReadinessBanner";
import { StatusBadge } from "../../components/StatusBadge";
import { Tooltip } from "../../components/Tooltip";
import * as bridge from "../../lib/bridge";
import type { Invoice, InvoiceDetail, InvoiceInput, InvoiceStatus } from "../../lib/bridge";
import { today } from "../../lib/dates";
import { errorText } from "../../lib/errors";
import { useInFlight } from "../../lib/inFlight";
import { formatDate } from "../../lib/format";
import { notifyError, notifySuccess, useWrite } from "../../lib/notify";
import { keys, queries } from "../../lib/queries";
import { sendReadiness } from "../../lib/readiness";
import { centsToNumber, invoiceTotals } from "../../lib/totals";
import {
  customerChoices,
  customerLabel,
  invoiceInput,
  invoiceResolver,
  invoiceValues,
  newInvoiceValues,
  sameValues,
  type InvoiceFormValues,
} from "./invoiceForm";
import { lineErrorSummary } from "./lines/lineChecks";
import { LineItemsEditor } from "./lines/LineItemsEditor";
import { PaymentsCard } from "./PaymentsCard";
import { TotalsBox } from "./TotalsBox";
import { useStoredValues } from "./useStoredValues";
import { useInvoiceDefaults } from "./invoiceDefaults";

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

/** Calls the overdue sweep when a save leaves a sent invoice past its due date; a failure is of no consequence. */
async function overdueNudge(invoice: Invoice): Promise<void> {
  if (invoice.status !== "sent" || !(invoice.dueDate < today())) return;
  try {
    await bridge.invoices.MarkOverdue();
  } catch {
    // The hourly sweep catches it later.
  }
}

function Card({ title, aside, children }: { title: string; aside?: ReactNode; children: ReactNode }) {
  return (
    <section
      aria-label={title}
      className="rounded-2xl border border-line bg-paper p-6 shadow-[0_1px_2px_rgb(24_23_31/0.04)]"
    >
      <div className="mb-5 flex items-center justify-between gap-4">
        <h2 className="text-[15px] font-semibold text-ink">{title}</h2>
        {aside}
      </div>
      {children}
    </section>
  );
}

/** A header action's label: only the icon shows in narrow windows, the name stays for assistive technology. */
function Label({ children }: { children: string }) {
  return <span className="sr-only xl:not-sr-only">{children}</span>;
}

function number(text: string): number {
  const n = Number(text);
  return Number.isFinite(n) ? n : 0;
}

function InvoiceEditor({ detail }: { detail?: InvoiceDetail }) {
  const navigate = useNavigate();
  const confirm = useConfirm();
  const formId = useId();
  const invoice = detail?.invoice;
  const isNew = invoice === undefined;
  const isVoid = invoice?.status === "void";
  const hasPayments = (detail?.payments.length ?? 0) > 0;

  const customersQuery = useQuery(queries.customers(ALL_CUSTOMERS));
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
  const { register, formState } = form;
  const errors = formState.errors;

  const showSaved = useStoredValues(form, loaded);

  const customers = customersQuery.data;
  const current = invoice?.customerId ?? 0;
  const choices = customerChoices(customers ?? [], current);
  const byId = useMemo(() => new Map((customers ?? []).map((c) => [c.id, c])), [customers]);

  const { customerField, issueField, dueField } = useInvoiceDefaults(form, {
    isNew,
    regional,
    numbering,
    customers: byId,
  });

  // ---- Totals --------------------------------------------------------------
  const values = useWatch({ control: form.control }) as InvoiceFormValues;
  const lines = values.lines ?? [];
  const changed = isNew || !loaded || !sameValues(values, loaded);
  const preview = invoiceTotals(lines);
  const formCurrency = (values.currencyCode ?? "").trim().toUpperCase();
  const lineTotals = changed
    ? preview.lines.map((l) => centsToNumber(l.total))
    : detail!.lines.map((l) => l.lineTotal);
  const [subtotal, tax, total] = changed
    ? [centsToNumber(preview.subtotal), centsToNumber(preview.tax), centsToNumber(preview.total)]
    : [number(invoice!.subtotal), number(invoice!.taxTotal), number(invoice!.total)];

  // ---- Writes --------------------------------------------------------------
  const create = useWrite({
    write: async (input: InvoiceInput) => {
      const created = await bridge.invoices.Create(input);
      await overdueNudge(created.invoice);
      return created;
    },
    invalidates: [["invoices"]],
    success: (d) => `Invoice ${d.invoice.number} created`,
    onDone: (d) => navigate(`/invoices/${d.invoice.id}`, { replace: true }),
  });
  const save = useWrite({
    write: async (input: InvoiceInput) => {
      const saved = await bridge.invoices.Update(invoice!.id, input);
      await overdueNudge(saved.invoice);
      return saved;
    },
    invalidates: [["invoices"], keys.invoice(invoice?.id ?? 0)],
    success: (d) => `Invoice ${d.invoice.number} saved`,
    onDone: (d) => showSaved(invoiceValues(d)),
  });
  const changeStatus = useWrite({
    write: (status: InvoiceStatus) => bridge.invoices.ChangeStatus(invoice!.id, status),
    invalidates: [["invoices"], keys.invoice(invoice?.id ?? 0)],
    success: (inv) => `Invoice ${inv.number} → ${inv.status}`,
  });
  const remove = useWrite({
    write: () => bridge.invoices.Delete(invoice!.id),
    invalidates: [["invoices"]],
    success: "Invoice deleted",
    onDone: () => navigate("/invoices"),
  });
  const sendEmail = useWrite({
    write: (input: bridge.SendInvoiceInput) => bridge.email.SendInvoice(input),
    invalidates: [["invoices"], keys.invoice(invoice?.id ?? 0), ["activity"]],
    success: "Invoice sent",
  });

  const { running: savingAs, busy: saving, run: runSave } = useInFlight<"form" | "sent">();

  const onInvalid = (problems: FieldErrors<InvoiceFormValues>) => {
    const summary = lineErrorSummary(problems.lines as Parameters<typeof lineErrorSummary>[0]);
    if (summary) toast.error("Fix line item errors before saving", { description: summary });
    else toast.error("Fix the highlighted fields before saving");
  };

  const submit = (markSent: boolean) =>
    form.handleSubmit(
      (v) =>
        runSave(markSent ? "sent" : "form", async () => {
          try {
            if (isNew) await create.mutateAsync(invoiceInput(v, markSent));
            else await save.mutateAsync(invoiceInput(v));
          } catch {
            // Shown as a toast; the form stays as typed.
          }
        }),
      onInvalid,
    );

  // ---- Documents and status -------------------------------------------------
  const { busy: pdfBusy, run: runPdf } = useInFlight<"open" | "save">();
  const pdf = (kind: "open" | "save") =>
    runPdf(kind, async () => {
      if (!invoice) return;
      try {
        if (kind === "open") await bridge.app.OpenInvoicePDF(invoice.id);
        else {
          const path = await bridge.app.SaveInvoicePDF(invoice.id);
          if (path) notifySuccess("PDF saved", path);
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

  const [emailing, setEmailing] = useState(false);
  const send = sendReadiness(readiness);
  const emailTip = isVoid ? "Unvoid this invoice before emailing it" : send.allowed ? "Email invoice" : send.reason;

  const actions = (
    <>
      <Button size="sm" variant="ghost" onClick={() => navigate("/invoices")}>
        <ArrowLeft aria-hidden="true" />
        Back
      </Button>
      {invoice ? (
        <>
          <Tooltip content="Render PDF and open in your default viewer">
            <Button size="sm" variant="ghost" disabled={pdfBusy} onClick={() => void pdf("open")}>
              <ExternalLink aria-hidden="true" />
              <Label>Open PDF</Label>
            </Button>
          </Tooltip>
          <Tooltip content="Save PDF to disk">
            <Button size="sm" variant="ghost" disabled={pdfBusy} onClick={() => void pdf("save")}>
              <Download aria-hidden="true" />
              <Label>Save PDF</Label>
            </Button>
          </Tooltip>
          <Tooltip content={emailTip}>
            <Button size="sm" variant="ghost" disabled={isVoid || !send.allowed} onClick={() => setEmailing(true)}>
              <Mail aria-hidden="true" />
              <Label>Email</Label>
            </Button>
          </Tooltip>
          {isVoid ? (
            <Tooltip content="Restore this voided invoice as a draft">
              <Button size="sm" variant="ghost" disabled={changeStatus.isPending} onClick={() => changeStatus.mutate("draft")}>
                <RotateCcw aria-hidden="true" />
                <Label>Unvoid</Label>
              </Button>
            </Tooltip>
          ) : (
            <Tooltip
              content={hasPayments ? "Remove the recorded payments before voiding this invoice" : "Void this invoice"}
            >
              <Button
                size="sm"
                variant="ghost"
                disabled={changeStatus.isPending || hasPayments}
                onClick={() => void voidInvoice()}
              >
                <Ban aria-hidden="true" />
                <Label>Void</Label>
              </Button>
            </Tooltip>
          )}
          <Button
            size="sm"
            variant="ghost"
            disabled={remove.isPending}
            className="hover:border-danger/40 hover:text-danger"
            onClick={() => void deleteInvoice()}
          >
            <Trash2 aria-hidden="true" />
            <Label>Delete</Label>
          </Button>
        </>
      ) : null}
    </>
  );

  const customerError = errors.customerId?.message;
  const currencyInput = <CurrencyInput readOnly={hasPayments} {...register("currencyCode")} />;

  return (
    <div className="flex min-h-full flex-col">
      <PageHeader
        title={invoice ? `Invoice ${invoice.number}` : "New invoice"}
        description={
          invoice ? `${invoice.customerName} · ${formatDate(invoice.issueDate, dateFormat)}` : "Number is assigned on save."
        }
        actions={actions}
      />
      <ReadinessBanner />

      <div className="mx-auto flex w-full max-w-[1180px] flex-1 flex-col gap-5 px-8 py-6">
        {/* The payments and their dialog stay outside this form: a dialog's submit must not save the invoice. */}
        <form
          id={formId}
          noValidate
          onSubmit={submit(false)}
          aria-label={invoice ? `Invoice ${invoice.number}` : "New invoice"}
          className="flex flex-col gap-5"
        >
          <fieldset disabled={isVoid} className="contents">
            <Card title="Header" aside={invoice ? <StatusBadge status={invoice.status} /> : undefined}>
              <div className="grid grid-cols-2 items-start gap-x-4 gap-y-4 lg:grid-cols-4">
                <Field label="Customer *" error={customerError} className="col-span-2">
                  {isNew ? (
                    // The element gets the starting choice too, so it never looks edited before the form sets it.
                    <Select defaultValue={0} {...customerField}>
                      <option value={0}>Select a customer…</option>
                      {choices.map((c) => (
                        <option key={c.id} value={c.id}>
                          {customerLabel(c)}
                        </option>
                      ))}
                    </Select>
                  ) : (
                    // Locked: an invoice stays with its customer.
                    <Select disabled value={current}>
                      {choices.some((c) => c.id === current) ? null : (
                        <option value={current}>{invoice!.customerName}</option>
                      )}
                      {choices.map((c) => (
                        <option key={c.id} value={c.id}>
                          {customerLabel(c)}
                        </option>
                      ))}
                    </Select>
                  )}
                </Field>
                <Field label="Issue date *" error={errors.issueDate?.message}>
                  <Input type="date" {...issueField} />
                </Field>
                <Field label="Due date *" error={errors.dueDate?.message}>
                  <Input type="date" {...dueField} />
                </Field>
                {hasPayments ? (
                  <Tooltip content="Remove the recorded payments before changing the currency">
                    <div className="min-w-0">
                      <Field
                        label="Currency *"
                        error={errors.currencyCode?.message}
                        hint="Fixed while payments are recorded."
                      >
                        {currencyInput}
                      </Field>
                    </div>
                  </Tooltip>
                ) : (
                  <Field label="Currency *" error={errors.currencyCode?.message}>
                    {currencyInput}
                  </Field>
                )}
                <Field label="Status">
                  <Select defaultValue={loaded?.status ?? "draft"} {...register("status")}>
                    <option value="draft">Draft</option>
                    <option value="sent">Sent</option>
                    {invoice?.status === "overdue" ? <option value="overdue">Overdue</option> : null}
                  </Select>
                </Field>
                <p className="col-span-2 text-xs leading-snug text-muted lg:flex lg:min-h-9 lg:items-center lg:self-start lg:pt-[26px]">
                  Paid is set automatically when payments cover the total. To cancel an invoice, use Void.
                </p>
              </div>
            </Card>

            <LineItemsEditor form={form} lineTotals={lineTotals} numberFormat={numberFormat} disabled={isVoid} />

            <div className="grid grid-cols-1 items-start gap-5 lg:grid-cols-[1fr_340px]">
              <div className="grid grid-cols-1 gap-4 rounded-2xl border border-line bg-paper p-6 shadow-[0_1px_2px_rgb(24_23_31/0.04)] md:grid-cols-2">
                <Field label="Notes (visible on invoice)">
                  <Textarea rows={4} placeholder="Optional notes shown on the invoice." {...register("notes")} />
                </Field>
                <Field label="Footer override">
                  <Textarea
                    rows={4}
                    placeholder="Override the default footer for this invoice only."
                    {...register("footerOverride")}
                  />
                </Field>
              </div>
              <TotalsBox
                currency={formCurrency}
                subtotal={subtotal}
                tax={tax}
                total={total}
                preview={changed}
                paid={
                  invoice
                    ? { currency: invoice.currencyCode, amountPaid: invoice.amountPaid, balance: invoice.balance }
                    : undefined
                }
                numberFormat={numberFormat}
              />
            </div>
          </fieldset>
        </form>

        {invoice ? (
          <PaymentsCard
            invoice={invoice}
            payments={detail!.payments}
            dateFormat={dateFormat}
            numberFormat={numberFormat}
          />
        ) : null}
      </div>

      <div className="sticky bottom-0 z-10 border-t border-line bg-paper/95 backdrop-blur-sm">
        <div className="mx-auto flex w-full max-w-[1180px] items-center gap-3 px-8 py-3.5">
          <p className="min-w-0 flex-1 text-[13px] text-muted">
            {isVoid ? "This invoice is void and can't be edited. Use Unvoid to restore it as a draft." : null}
          </p>
          <Button variant="ghost" disabled={saving} onClick={() => navigate("/invoices")}>
            Cancel
          </Button>
          {isNew ? (
            <Button variant="outline" disabled={saving} onClick={() => void submit(true)()}>
              {savingAs === "sent" ? "Saving…" : "Save & mark Sent"}
            </Button>
          ) : null}
          {isVoid ? null : (
            <Button type="submit" form={formId} variant="accent" disabled={saving}>
              {savingAs === "form" ? "Saving…" : isNew ? "Save as Draft" : "Save changes"}
            </Button>
          )}
        </div>
      </div>

      {invoice ? (
        <EmailDialog
          open={emailing}
          onOpenChange={setEmailing}
          title={`Email invoice ${invoice.number}`}
          description="Sends via your configured SMTP. Set it up in Settings → Email if you haven't yet."
          defaults={{
            to: invoice.customerEmail ?? "",
            subject: `Invoice ${invoice.number}`,
            message: `Hi,\n\nPlease find attached invoice ${invoice.number}.\n\nThank you.\n`,
          }}
          onSend={(v) =>
            sendEmail.mutateAsync({ invoiceId: invoice.id, to: v.to, cc: v.cc, subject: v.subject, bodyText: v.message })
          }
        />
      ) : null}
    </div>
  );
}
