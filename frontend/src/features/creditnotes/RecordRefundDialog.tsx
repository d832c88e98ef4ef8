import { useRef } from "react";
import { useForm } from "react-hook-form";
import { FormDialog } from "../../components/FormDialog";
import { Field, Input, Select } from "../../components/Field";
import * as bridge from "../../lib/bridge";
import type { CreditNote } from "../../lib/bridge";
import { today } from "../../lib/dates";
import { formatAmount } from "../../lib/format";
import { useWrite } from "../../lib/notify";
import { keys } from "../../lib/queries";
import { PAYMENT_METHODS, ReferenceAndNotes, paymentAmountError } from "../invoices/RecordPaymentDialog";

interface RefundValues {
  refundDate: string;
  amount: string;
  method: string;
  reference: string;
  notes: string;
}

export interface RecordRefundDialogProps {
  open: boolean;
  onOpenChange: (open: boolean) => void;
  note: CreditNote;
  /** What is owed to the customer and not yet refunded. */
  owed: string;
  numberFormat: string | undefined;
}

/** Mounted only while open, so every opening starts from what is owed now. */
export function RecordRefundDialog(props: RecordRefundDialogProps) {
  return props.open ? <OpenRecordRefundDialog {...props} /> : null;
}

function OpenRecordRefundDialog({ open, onOpenChange, note, owed, numberFormat }: RecordRefundDialogProps) {
  const { register, handleSubmit, formState } = useForm<RefundValues>({
    defaultValues: { refundDate: today(), amount: owed, method: "", reference: "", notes: "" },
    mode: "onSubmit",
    reValidateMode: "onChange",
  });
  const amountRef = useRef<HTMLInputElement | null>(null);
  const record = useWrite({
    write: (input: bridge.CreditNoteRefundInput) => bridge.creditNotes.RecordRefund(note.id, input),
    invalidates: [keys.allCreditNotes(), keys.allInvoices(), keys.invoice(note.invoiceId)],
    success: (d) => `Refund recorded for ${d.creditNote.number}`,
  });

  const submit = handleSubmit(async (values) => {
    if (record.isPending) return;
    try {
      await record.mutateAsync({
        refundDate: values.refundDate,
        amount: values.amount.trim(),
        method: values.method,
        reference: values.reference.trim(),
        notes: values.notes.trim(),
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
      title="Record refund"
      description={`Owed to ${note.customerName}: ${formatAmount(note.currencyCode, owed, numberFormat)}. Recording the money paid back clears it.`}
      initialFocus={amountRef}
      busy={busy}
      onSubmit={(e) => void submit(e)}
      submitLabel="Record refund"
      busyLabel="Recording…"
    >
      <div className="grid grid-cols-2 gap-4">
        <Field label="Refund date *" error={formState.errors.refundDate?.message}>
          <Input
            type="date"
            {...register("refundDate", { validate: (v) => (v.trim() === "" ? "A refund date is required" : true) })}
          />
        </Field>
        <Field label="Amount *" error={formState.errors.amount?.message}>
          <Input
            inputMode="decimal"
            autoComplete="off"
            className="text-right font-mono tabular"
            {...amountField}
            ref={(el) => {
              amountField.ref(el);
              amountRef.current = el;
            }}
          />
        </Field>
        <Field label="Method" className="col-span-2">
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
