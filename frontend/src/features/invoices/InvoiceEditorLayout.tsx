// The invoice editor's parts as they appear on screen: the header actions,
// the header card, notes beside the totals, and the bottom bar.
import type { UseFormRegisterReturn, UseFormReturn } from "react-hook-form";
import { ArrowLeft, Ban, Download, ExternalLink, Mail, RotateCcw, Trash2 } from "lucide-react";
import { Button } from "../../components/Button";
import { Card } from "../../components/Card";
import { CurrencyInput, Field, Input, Select, Textarea } from "../../components/Field";
import { StatusBadge } from "../../components/StatusBadge";
import { Tooltip } from "../../components/Tooltip";
import type { Customer, Invoice } from "../../lib/bridge";
import type { SendReadiness } from "../../lib/readiness";
import type { InvoiceActions } from "./invoiceActions";
import { customerLabel, type InvoiceFormValues } from "./invoiceForm";
import { TotalsBox, type TotalsBoxProps } from "../../components/lines/TotalsBox";

/** A header action's label: only the icon shows in narrow windows, the name stays for assistive technology. */
function Label({ children }: { children: string }) {
  return <span className="sr-only xl:not-sr-only">{children}</span>;
}

export interface HeaderActionsProps {
  invoice: Invoice | undefined;
  hasPayments: boolean;
  actions: InvoiceActions;
  /** Whether sending is allowed, and why not. */
  send: SendReadiness;
  onBack: () => void;
  onEmail: () => void;
}

export function HeaderActions({ invoice, hasPayments, actions, send, onBack, onEmail }: HeaderActionsProps) {
  const isVoid = invoice?.status === "void";
  const emailTip = isVoid ? "Unvoid this invoice before emailing it" : send.allowed ? "Email invoice" : send.reason;
  return (
    <>
      <Button size="sm" variant="ghost" onClick={onBack}>
        <ArrowLeft aria-hidden="true" />
        Back
      </Button>
      {invoice ? (
        <>
          <Tooltip content="Render PDF and open in your default viewer">
            <Button size="sm" variant="ghost" disabled={actions.pdfBusy} onClick={() => void actions.pdf("open")}>
              <ExternalLink aria-hidden="true" />
              <Label>Open PDF</Label>
            </Button>
          </Tooltip>
          <Tooltip content="Save PDF to disk">
            <Button size="sm" variant="ghost" disabled={actions.pdfBusy} onClick={() => void actions.pdf("save")}>
              <Download aria-hidden="true" />
              <Label>Save PDF</Label>
            </Button>
          </Tooltip>
          <Tooltip content={emailTip}>
            <Button size="sm" variant="ghost" disabled={isVoid || !send.allowed} onClick={onEmail}>
              <Mail aria-hidden="true" />
              <Label>Email</Label>
            </Button>
          </Tooltip>
          {isVoid ? (
            <Tooltip content="Restore this voided invoice as a draft">
              <Button size="sm" variant="ghost" disabled={actions.changingStatus} onClick={actions.unvoid}>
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
                disabled={actions.changingStatus || hasPayments}
                onClick={() => void actions.voidInvoice()}
              >
                <Ban aria-hidden="true" />
                <Label>Void</Label>
              </Button>
            </Tooltip>
          )}
          <Button
            size="sm"
            variant="ghost"
            disabled={actions.deleting}
            className="hover:border-danger/40 hover:text-danger"
            onClick={() => void actions.deleteInvoice()}
          >
            <Trash2 aria-hidden="true" />
            <Label>Delete</Label>
          </Button>
        </>
      ) : null}
    </>
  );
}

export interface HeaderCardProps {
  form: UseFormReturn<InvoiceFormValues>;
  invoice: Invoice | undefined;
  hasPayments: boolean;
  /** The customers the picker offers. */
  choices: readonly Customer[];
  /** The fields whose changes move the defaults of a new invoice. */
  fields: {
    customerField: UseFormRegisterReturn<"customerId">;
    issueField: UseFormRegisterReturn<"issueDate">;
    dueField: UseFormRegisterReturn<"dueDate">;
  };
}

export function HeaderCard({ form, invoice, hasPayments, choices, fields }: HeaderCardProps) {
  const { register, formState } = form;
  const errors = formState.errors;
  const current = invoice?.customerId ?? 0;
  const options = choices.map((c) => (
    <option key={c.id} value={c.id}>
      {customerLabel(c)}
    </option>
  ));
  const currencyInput = <CurrencyInput readOnly={hasPayments} {...register("currencyCode")} />;
  return (
    <Card title="Header" aside={invoice ? <StatusBadge status={invoice.status} /> : undefined}>
      <div className="grid grid-cols-2 items-start gap-x-4 gap-y-4 lg:grid-cols-4">
        <Field label="Customer *" error={errors.customerId?.message} className="col-span-2">
          {invoice ? (
            // Locked: an invoice stays with its customer.
            <Select disabled value={current}>
              {choices.some((c) => c.id === current) ? null : <option value={current}>{invoice.customerName}</option>}
              {options}
            </Select>
          ) : (
            // The element gets the starting choice too, so it never looks edited before the form sets it.
            <Select defaultValue={0} {...fields.customerField}>
              <option value={0}>Select a customer…</option>
              {options}
            </Select>
          )}
        </Field>
        <Field label="Issue date *" error={errors.issueDate?.message}>
          <Input type="date" {...fields.issueField} />
        </Field>
        <Field label="Due date *" error={errors.dueDate?.message}>
          <Input type="date" {...fields.dueField} />
        </Field>
        {hasPayments ? (
          <Tooltip content="Remove the recorded payments before changing the currency">
            <div className="min-w-0">
              <Field label="Currency *" error={errors.currencyCode?.message} hint="Fixed while payments are recorded.">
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
          <Select defaultValue={form.formState.defaultValues?.status ?? "draft"} {...register("status")}>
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
  );
}

/** Notes and footer override, with the totals box beside them. */
export function NotesAndTotals({ form, totals }: { form: UseFormReturn<InvoiceFormValues>; totals: TotalsBoxProps }) {
  const { register, formState } = form;
  return (
    <div className="grid grid-cols-1 items-start gap-5 lg:grid-cols-[1fr_340px]">
      <div className="grid grid-cols-1 gap-4 rounded-2xl border border-line bg-paper p-6 shadow-[0_1px_2px_rgb(24_23_31/0.04)] md:grid-cols-2">
        <Field label="Notes (visible on invoice)" error={formState.errors.notes?.message}>
          <Textarea rows={4} placeholder="Optional notes shown on the invoice." {...register("notes")} />
        </Field>
        <Field label="Footer override" error={formState.errors.footerOverride?.message}>
          <Textarea
            rows={4}
            placeholder="Override the default footer for this invoice only."
            {...register("footerOverride")}
          />
        </Field>
      </div>
      <TotalsBox {...totals} />
    </div>
  );
}

export interface BottomBarProps {
  invoice: Invoice | undefined;
  /** The id of the form the submit button submits. */
  formId: string;
  savingAs: "form" | "sent" | null;
  onCancel: () => void;
  onMarkSent: () => void;
}

export function BottomBar({ invoice, formId, savingAs, onCancel, onMarkSent }: BottomBarProps) {
  const isVoid = invoice?.status === "void";
  const saving = savingAs !== null;
  return (
    <div className="sticky bottom-0 z-10 border-t border-line bg-paper/95 backdrop-blur-sm">
      <div className="mx-auto flex w-full max-w-[1180px] items-center gap-3 px-8 py-3.5">
        <p className="min-w-0 flex-1 text-[13px] text-muted">
          {isVoid ? "This invoice is void and can't be edited. Use Unvoid to restore it as a draft." : null}
        </p>
        <Button variant="ghost" disabled={saving} onClick={onCancel}>
          Cancel
        </Button>
        {invoice ? null : (
          <Button variant="outline" disabled={saving} onClick={onMarkSent}>
            {savingAs === "sent" ? "Saving…" : "Save & mark Sent"}
          </Button>
        )}
        {isVoid ? null : (
          <Button type="submit" form={formId} variant="accent" disabled={saving}>
            {savingAs === "form" ? "Saving…" : invoice ? "Save changes" : "Save as Draft"}
          </Button>
        )}
      </div>
    </div>
  );
}
