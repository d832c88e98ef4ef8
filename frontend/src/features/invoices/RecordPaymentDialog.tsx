import { useRef } from "react";
import { useForm, useWatch, type FieldErrors, type UseFormRegister } from "react-hook-form";
import { useConfirm } from "../../components/Confirm";
import { FormDialog } from "../../components/FormDialog";
import { Field, Input, Select, Textarea } from "../../components/Field";
import * as bridge from "../../lib/bridge";
import type { Invoice } from "../../lib/bridge";
import { today } from "../../lib/dates";
import { formatAmount } from "../../lib/format";
import { LONG_TEXT, SHORT_TEXT, tooLong } from "../../lib/limits";
import { useWrite } from "../../lib/notify";
import { keys } from "../../lib/queries";

export const PAYMENT_METHODS = ["Bank transfer", "Card", "Cash", "Cheque", "PayPal", "Other"];

const AMOUNT = /^\d{1,12}(\.\d{1,2})?$/;

/** The amount check of the dialog; the backend checks again. */
export function paymentAmountError(amount: string): string | undefined {
  const t = amount.trim();
  if (t === "") return "An amount is required";
  if (!AMOUNT.test(t)) return "Enter a positive amount with at most 2 decimal places (e.g. 1250.50)";
  if (!(Number(t) > 0)) return "Amount must be greater than zero";
  return undefined;
}

/** How much the amount exceeds the balance, or 0. */
export function paymentExcess(amount: string, balance: string): number {
  const a = Number(amount.trim());
  const b = Number(balance);
  if (!Number.isFinite(a) || !Number.isFinite(b) || amount.trim() === "" || a <= b) return 0;
  return a - b;
}

/** The reference and notes a payment or a refund of money carries. */
export function ReferenceAndNotes<V extends { reference: string; notes: string }>({
  register,
  errors,
}: {
  register: UseFormRegister<V>;
  errors: FieldErrors<V>;
}) {
  // The generic form narrows to the two fields every caller has.
  const reg = register as unknown as UseFormRegister<{ reference: string; notes: string }>;
  const err = errors as FieldErrors<{ reference: string; notes: string }>;
  return (
    <>
      <Field label="Reference" error={err.reference?.message}>
        <Input
          autoComplete="off"
          placeholder="Bank ref, cheque #, etc."
          {...reg("reference", { validate: (v) => tooLong("Reference", v, SHORT_TEXT) ?? true })}
        />
      </Field>
      <Field label="Notes" error={err.notes?.message} className="col-span-2">
        <Textarea
          rows={2}
          placeholder="Optional internal notes."
          {...reg("notes", { validate: (v) => tooLong("Notes", v, LONG_TEXT) ?? true })}
        />
      </Field>
    </>
  );
}

interface PaymentValues {
  paymentDate: string;
  amount: string;
  method: string;
  reference: string;
  notes: string;
}

function startValues(invoice: Invoice): PaymentValues {
  const balance = Number(invoice.balance);
  return {
    paymentDate: today(),
    amount: Number.isFinite(balance) && balance > 0 ? invoice.balance : "",
    method: "",
    reference: "",
    notes: "",
  };
}

export interface RecordPaymentDialogProps {
  open: boolean;
  onOpenChange: (open: boolean) => void;
  invoice: Invoice;
  numberFormat: string | undefined;
}

/**
 * Mounted only while open: the fields start afresh on every opening, and not
 * again when the invoice refreshes behind the open dialog.
 */
export function RecordPaymentDialog(props: RecordPaymentDialogProps) {
  return props.open ? <OpenRecordPaymentDialog {...props} /> : null;
}

function OpenRecordPaymentDialog({ open, onOpenChange, invoice, numberFormat }: RecordPaymentDialogProps) {
  const confirm = useConfirm();
  const { register, handleSubmit, control, formState } = useForm<PaymentValues>({
    defaultValues: startValues(invoice),
    mode: "onSubmit",
    reValidateMode: "onChange",
  });
  const amountRef = useRef<HTMLInputElement | null>(null);
  const record = useWrite({
    write: (input: bridge.PaymentInput) => bridge.invoices.RecordPayment(invoice.id, input),
    invalidates: [keys.allInvoices(), keys.invoice(invoice.id)],
    success: (detail) => `Payment recorded against ${detail.invoice.number}`,
  });

  const currency = invoice.currencyCode;
  const money = (amount: string | number) => formatAmount(currency, amount, numberFormat);
  const amount = useWatch({ control, name: "amount" }) ?? "";
  const excess = paymentAmountError(amount) === undefined ? paymentExcess(amount, invoice.balance) : 0;

  const submit = handleSubmit(async (values) => {
    if (record.isPending) return;
    const over = paymentExcess(values.amount, invoice.balance);
    if (over > 0) {
      const go = await confirm({
        title: "This is more than the outstanding balance",
        description: `The balance is ${money(invoice.balance)} but you have entered ${money(values.amount.trim())}. Recording it leaves the invoice ${money(over)} overpaid, which shows as a credit on the customer’s statement.`,
        confirmLabel: "Record anyway",
      });
      if (!go) return;
    }
    try {
      await record.mutateAsync({
        paymentDate: values.paymentDate,
        amount: values.amount.trim(),
        method: values.method,
        reference: values.reference,
        notes: values.notes,
      });
    } catch {
      return; // shown as a toast; the dialog keeps what was typed
    }
    onOpenChange(false);
  });

  const amountField = register("amount", { validate: (v) => paymentAmountError(v) ?? true });
  const busy = record.isPending;

  return (
    <FormDialog
      open={open}
      onOpenChange={onOpenChange}
      title="Record payment"
      description={`Outstanding balance: ${money(invoice.balance)}. The invoice marks as Paid when the balance reaches zero.`}
      initialFocus={amountRef}
      busy={busy}
      onSubmit={(e) => void submit(e)}
      submitLabel="Record payment"
      busyLabel="Recording…"
    >
      <div className="grid grid-cols-2 gap-4">
        <Field label="Payment date *" error={formState.errors.paymentDate?.message}>
          <Input
            type="date"
            {...register("paymentDate", { validate: (v) => (v.trim() === "" ? "A payment date is required" : true) })}
          />
        </Field>
        <Field
          label="Amount *"
          error={formState.errors.amount?.message}
          hint={
            excess > 0 ? (
              <span className="text-warning">
                {money(excess)} more than the balance, so the invoice will be overpaid.
              </span>
            ) : undefined
          }
        >
          <Input
            inputMode="decimal"
            autoComplete="off"
            placeholder="0.00"
            className="text-right font-mono tabular"
            {...amountField}
            ref={(el) => {
              amountField.ref(el);
              amountRef.current = el;
            }}
          />
        </Field>
        <Field label="Method">
          <Select {...register("method")}>
            <option value="">Select a method</option>
            {PAYMENT_METHODS.map((m) => (
              <option key={m} value={m}>
                {m}
              </option>
            ))}
          </Select>
        </Field>
        <ReferenceAndNotes register={register} errors={formState.errors} />
      </div>
    </FormDialog>
  );
}
