// The invoice's own parts of the document editor: the header actions and
// the header card.
import type { UseFormRegisterReturn, UseFormReturn } from "react-hook-form";
import { Ban, Download, ExternalLink, FileCode2, Mail, RotateCcw, Trash2 } from "lucide-react";
import { Button } from "../../components/Button";
import { Card } from "../../components/Card";
import { BackButton } from "../../components/document/DocumentEditor";
import { CustomerPicker } from "../../components/document/CustomerPicker";
import { CurrencyInput, Field, Input, Select } from "../../components/Field";
import { StatusBadge } from "../../components/StatusBadge";
import { Tooltip } from "../../components/Tooltip";
import type { Customer, Invoice } from "../../lib/bridge";
import type { SendReadiness } from "../../lib/readiness";
import type { InvoiceActions } from "./invoiceActions";
import type { InvoiceFormValues } from "./invoiceForm";
import { InvoiceReferences } from "./InvoiceReferences";

/** A header action's label: only the icon shows in narrow windows, the name stays for assistive technology. */
function Label({ children }: { children: string }) {
  return <span className="sr-only xl:not-sr-only">{children}</span>;
}

/** Why a sent invoice offers no edit, void or delete while the setting locks it. */
export const LOCKED_ONCE_SENT =
  "This invoice has been sent and invoices are locked once sent: issue a credit note to correct it.";

/** Whether the lock on sent invoices holds this one. */
export function lockedOnceSent(invoice: Invoice | undefined, lockOnceSent: boolean | undefined): boolean {
  return !!lockOnceSent && !!invoice && ["sent", "overdue", "paid"].includes(invoice.status);
}

export interface HeaderActionsProps {
  invoice: Invoice | undefined;
  hasPayments: boolean;
  /** Locked once sent: void and delete are off, saying why. */
  locked: boolean;
  actions: InvoiceActions;
  /** Whether sending is allowed, and why not. */
  send: SendReadiness;
  onEmail: () => void;
  onEInvoice: () => void;
}

export function HeaderActions({
  invoice,
  hasPayments,
  locked,
  actions,
  send,
  onEmail,
  onEInvoice,
}: HeaderActionsProps) {
  const isVoid = invoice?.status === "void";
  const voidTip = locked
    ? LOCKED_ONCE_SENT
    : hasPayments
      ? "Remove the recorded payments before voiding this invoice"
      : "Void this invoice";
  const emailTip = isVoid ? "Unvoid this invoice before emailing it" : send.allowed ? "Email invoice" : send.reason;
  return (
    <>
      <BackButton to="/invoices" size="sm" />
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
          <Tooltip content={isVoid ? "Unvoid this invoice before exporting it" : "Check and export an e-invoice"}>
            <Button size="sm" variant="ghost" disabled={isVoid} onClick={onEInvoice}>
              <FileCode2 aria-hidden="true" />
              <Label>E-invoice</Label>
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
            <Tooltip content={voidTip}>
              <Button
                size="sm"
                variant="ghost"
                disabled={actions.changingStatus || hasPayments || locked}
                onClick={() => void actions.voidInvoice()}
              >
                <Ban aria-hidden="true" />
                <Label>Void</Label>
              </Button>
            </Tooltip>
          )}
          <Tooltip content={locked ? LOCKED_ONCE_SENT : null}>
            <Button
              size="sm"
              variant="ghost"
              disabled={actions.deleting || locked}
              className="hover:border-danger/40 hover:text-danger"
              onClick={() => void actions.deleteInvoice()}
            >
              <Trash2 aria-hidden="true" />
              <Label>Delete</Label>
            </Button>
          </Tooltip>
        </>
      ) : null}
    </>
  );
}

export interface HeaderCardProps {
  form: UseFormReturn<InvoiceFormValues>;
  invoice: Invoice | undefined;
  hasPayments: boolean;
  /** Every customer, archived ones too. */
  customers: readonly Customer[];
  /** The fields whose changes move the defaults of a new invoice. */
  fields: {
    customerField: UseFormRegisterReturn<"customerId">;
    issueField: UseFormRegisterReturn<"issueDate">;
    dueField: UseFormRegisterReturn<"dueDate">;
  };
  /** The business's own currency. */
  homeCurrency: string | undefined;
}

export function HeaderCard({ form, invoice, hasPayments, customers, fields, homeCurrency }: HeaderCardProps) {
  const { register, formState } = form;
  const errors = formState.errors;
  const currencyInput = <CurrencyInput readOnly={hasPayments} {...register("currencyCode")} />;
  return (
    <Card title="Header" aside={invoice ? <StatusBadge status={invoice.status} /> : undefined}>
      <div className="grid grid-cols-2 items-start gap-x-4 gap-y-4 lg:grid-cols-4">
        {invoice ? (
          // Locked: an invoice stays with its customer.
          <CustomerPicker
            customers={customers}
            current={{ id: invoice.customerId, name: invoice.customerName }}
            locked
            error={errors.customerId?.message}
            className="col-span-2"
          />
        ) : (
          // The element gets the starting choice too, so it never looks edited before the form sets it.
          <CustomerPicker
            customers={customers}
            defaultValue={0}
            {...fields.customerField}
            error={errors.customerId?.message}
            className="col-span-2"
          />
        )}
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
        <InvoiceReferences form={form} homeCurrency={homeCurrency} />
      </div>
    </Card>
  );
}
